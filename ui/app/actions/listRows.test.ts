import { describe, expect, it } from 'vitest';
import type { ActionGroup } from './actionRules';
import { listRows, sameRows } from './listRows';

const set = (value: string) => ({ type: 'set', field: 'title', value }) as const;
const base: ActionGroup[] = [
  { id: 'a', name: 'Tiêu đề', actions: [set('x')] },
  { id: 'b', name: 'Năm', actions: [] },
];

describe('list rows', () => {
  it.each([
    ['a step edited in place', (g: ActionGroup[]) => [{ ...g[0]!, actions: [set('xy')] }, g[1]!], true],
    ['the same groups', (g: ActionGroup[]) => g, true],
    ['a rename', (g: ActionGroup[]) => [{ ...g[0]!, name: 'Tên' }, g[1]!], false],
    ['a step added', (g: ActionGroup[]) => [g[0]!, { ...g[1]!, actions: [set('')] }], false],
    ['a group removed', (g: ActionGroup[]) => [g[0]!], false],
    ['two groups swapped', (g: ActionGroup[]) => [g[1]!, g[0]!], false],
  ] as const)('%s: rows unchanged is %s', (_, change, same) => {
    expect(sameRows(listRows(base), listRows(change(base)))).toBe(same);
  });

  it('a row holds the id, the name and the step count', () => {
    expect(listRows(base)).toEqual([
      { id: 'a', name: 'Tiêu đề', steps: 1 },
      { id: 'b', name: 'Năm', steps: 0 },
    ]);
  });
});
