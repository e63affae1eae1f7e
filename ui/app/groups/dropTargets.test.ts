import { describe, expect, it } from 'vitest';
import type { ActiveDrag } from './dragRules';
import { arrowStep, inPageOrder, stepTarget, targetAtPoint, targetTakes, type TargetEntry } from './dropTargets';

/** A pane as the page has it: two cards (header, chip, value field), the new-group button, and the drag's preview over it all. */
function pane() {
  document.body.innerHTML = `
    <section>
      <div id="card-a"><div id="head-a"><button id="name-a">A</button></div><span id="chip-a">Title</span><input id="value-a"></div>
      <div id="card-b"><div id="hint-b">Drag properties here</div></div>
      <footer><div id="new"><button id="new-button">New group</button></div></footer>
    </section>
    <div id="preview">Comments</div>`;
  const el = (id: string) => document.getElementById(id)!;
  const targets: TargetEntry[] = [
    { id: 'group:__new__', node: el('new'), data: { kind: 'new-group' } },
    { id: 'group:b', node: el('card-b'), data: { kind: 'group', groupId: 'b', dataType: null } },
    { id: 'group:a', node: el('card-a'), data: { kind: 'group', groupId: 'a', dataType: 'text' } },
  ];
  return { el, targets };
}

describe('targetAtPoint', () => {
  it.each([
    { name: 'a member chip names its card', stack: ['preview', 'chip-a', 'card-a'], id: 'group:a' },
    { name: 'the name button in the header', stack: ['preview', 'name-a', 'head-a', 'card-a'], id: 'group:a' },
    { name: 'the value field', stack: ['value-a', 'card-a'], id: 'group:a' },
    { name: 'the empty card hint', stack: ['preview', 'hint-b', 'card-b'], id: 'group:b' },
    { name: 'the card itself (its padding)', stack: ['card-b'], id: 'group:b' },
    { name: 'the new-group button', stack: ['new-button', 'new'], id: 'group:__new__' },
    { name: 'the preview over nothing of ours', stack: ['preview'], id: null },
    { name: 'nothing at all', stack: [], id: null },
  ])('$name', ({ stack, id }) => {
    const { el, targets } = pane();
    expect(targetAtPoint(stack.map(el), targets)?.id ?? null).toBe(id);
  });

  it('passes over a target whose element is gone', () => {
    const { el, targets } = pane();
    const gone = targets.map((t) => (t.id === 'group:a' ? { ...t, node: null } : t));
    expect(targetAtPoint([el('chip-a'), el('card-a'), document.body], gone)).toBeNull();
  });
});

describe('keyboard steps', () => {
  const property: ActiveDrag = { kind: 'property', fields: ['comments'], type: 'text' };
  const groupA: ActiveDrag = { kind: 'group', sourceGroupId: 'a', dataType: 'text' };

  it('orders the targets as the page does, whatever order they came in', () => {
    const { targets } = pane();
    expect(inPageOrder(targets).map((t) => t.id)).toEqual(['group:a', 'group:b', 'group:__new__']);
  });

  it.each([
    { name: 'forward from none starts at the first', current: null, step: 1, to: 'a' },
    { name: 'back from none starts at the last', current: null, step: -1, to: 'new' },
    { name: 'forward to the next', current: 'a', step: 1, to: 'b' },
    { name: 'back to the one before', current: 'b', step: -1, to: 'a' },
    { name: 'the last holds going forward', current: 'new', step: 1, to: 'new' },
    { name: 'the first holds going back', current: 'a', step: -1, to: 'a' },
    { name: 'from a target that went, as from none', current: 'gone', step: 1, to: 'a' },
  ] as const)('$name', ({ current, step, to }) => {
    expect(stepTarget(['a', 'b', 'new'], current, step)).toBe(to);
  });

  it('has nowhere to go without targets', () => {
    expect(stepTarget([], null, 1)).toBeNull();
  });

  it.each([
    { name: 'a property: every card and the new-group target', drag: property, takes: [true, true, true] },
    { name: 'a group: the other cards only', drag: groupA, takes: [false, true, false] },
  ])('$name', ({ drag, takes }) => {
    const data = [{ kind: 'group', groupId: 'a' }, { kind: 'group', groupId: 'b' }, { kind: 'new-group' }];
    expect(data.map((d) => targetTakes(drag, d))).toEqual(takes);
    expect(targetTakes(drag, { kind: 'something-else' })).toBe(false);
  });

  it.each([
    ['ArrowDown', 1],
    ['ArrowRight', 1],
    ['ArrowUp', -1],
    ['ArrowLeft', -1],
    ['Space', null],
    ['Tab', null],
  ] as const)('%s steps %s', (code, step) => {
    expect(arrowStep(code)).toBe(step);
  });
});
