import { describe, expect, it } from 'vitest';
import type { ReadRecord } from '../../kit/records';
import { readRecord } from '../../test/records';
import { readInBatches } from './readInBatches';

/** A read whose calls are answered (or refused) one by one, in any order, by the test. */
function heldReads() {
  const calls: { paths: readonly string[]; answer: () => void; refuse: (error: unknown) => void }[] = [];
  const read = (paths: readonly string[]) =>
    new Promise<readonly ReadRecord[]>((resolve, reject) => {
      calls.push({ paths, answer: () => resolve(paths.map((p) => readRecord(p))), refuse: reject });
    });
  return { calls, read };
}

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));
const paths = (n: number) => Array.from({ length: n }, (_, i) => `/v/${String(i).padStart(2, '0')}.mp4`);

describe('readInBatches', () => {
  it('keeps at most atOnce calls open and hands the batches over in path order', async () => {
    const { calls, read } = heldReads();
    const taken: string[][] = [];
    const done = readInBatches(paths(10), read, (records) => taken.push(records.map((r) => r.path)), { size: 3, atOnce: 2 });
    await settle();
    expect(calls.map((c) => c.paths)).toEqual([paths(3), paths(6).slice(3)]);
    // The second batch first: it waits for the first.
    calls[1]!.answer();
    await settle();
    expect(taken).toEqual([]);
    expect(calls).toHaveLength(3);
    calls[0]!.answer();
    await settle();
    expect(taken).toEqual([paths(3), paths(6).slice(3)]);
    calls[2]!.answer();
    await settle();
    calls[3]!.answer();
    await done;
    expect(calls.map((c) => c.paths.length)).toEqual([3, 3, 3, 1]);
    expect(taken.flat()).toEqual(paths(10));
  });

  it('after a refusal starts no call, hands nothing more over and rejects once every call settled', async () => {
    const { calls, read } = heldReads();
    const taken: string[] = [];
    let settled = false;
    const done = readInBatches(paths(8), read, (records) => taken.push(...records.map((r) => r.path)), { size: 2, atOnce: 2 })
      .catch((error: unknown) => error)
      .finally(() => (settled = true));
    await settle();
    calls[0]!.answer();
    await settle();
    calls[1]!.refuse('the window is closed');
    calls[2]!.answer();
    await settle();
    expect(settled).toBe(true);
    expect(await done).toBe('the window is closed');
    expect(calls).toHaveLength(3);
    expect(taken).toEqual(paths(2));
  });

  it('with no paths makes no call', async () => {
    const { calls, read } = heldReads();
    await readInBatches([], read, () => {
      throw new Error('nothing to hand over');
    });
    expect(calls).toEqual([]);
  });
});
