import type { ReadRecord } from '../../kit/records';

/**
 * Paths per read call. A call of this size answers in a few tens of milliseconds, and what the
 * page does with its records (the list's new rows, the form) fits in a frame; the first rows
 * of a big folder show while the rest is still being read.
 */
export const READ_BATCH = 250;
/**
 * Read calls at a time. The native side runs as many side by side as it has workers and queues
 * the rest, so the files are read at its pace, not at the page's: the page takes in the answers
 * only between the frames it draws, and while a long list takes long to draw, the calls that
 * follow are already being answered.
 */
export const READS_AT_ONCE = 16;

export interface BatchOptions {
  size?: number;
  atOnce?: number;
}

/**
 * Reads paths in batches, several calls at a time, and hands each batch's records to `take` in
 * the order of paths: a batch goes as soon as it and every batch before it have been answered.
 * After a rejected call no further call starts and no further batch is handed over; the first
 * rejection is the result.
 */
export async function readInBatches(
  paths: readonly string[],
  read: (paths: readonly string[]) => Promise<readonly ReadRecord[]>,
  take: (records: readonly ReadRecord[]) => void,
  { size = READ_BATCH, atOnce = READS_AT_ONCE }: BatchOptions = {},
): Promise<void> {
  const batches: string[][] = [];
  for (let start = 0; start < paths.length; start += size) batches.push(paths.slice(start, start + size));
  const answered = new Map<number, readonly ReadRecord[]>();
  let next = 0;
  let handed = 0;
  let failure: { reason: unknown } | null = null;

  const reader = async () => {
    while (failure === null && next < batches.length) {
      const index = next++;
      try {
        const records = await read(batches[index]!);
        if (failure !== null) return;
        answered.set(index, records);
        for (let ready = answered.get(handed); ready !== undefined; ready = answered.get(handed)) {
          answered.delete(handed++);
          take(ready);
        }
      } catch (reason) {
        failure ??= { reason };
      }
    }
  };

  // Every call settles before the result does, so nothing is handed over after a failure.
  await Promise.all(Array.from({ length: Math.min(atOnce, batches.length) }, reader));
  if (failure !== null) throw (failure as { reason: unknown }).reason;
}
