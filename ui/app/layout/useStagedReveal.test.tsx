import { act, render } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { useStagedReveal } from './useStagedReveal';

let frames: FrameRequestCallback[] = [];
const nextFrame = () => act(() => frames.splice(0).forEach((run) => run(0)));

function Host({ shown }: { shown: boolean }) {
  return <span>{useStagedReveal(3, shown)}</span>;
}

describe('useStagedReveal', () => {
  afterEach(() => vi.unstubAllGlobals());

  it('draws every part of a view that is there from the start, one part more per frame of one that appears', () => {
    frames = [];
    vi.stubGlobal('requestAnimationFrame', (run: FrameRequestCallback) => frames.push(run));
    vi.stubGlobal('cancelAnimationFrame', () => {});
    const from = render(<Host shown />);
    expect(from.container.textContent).toBe('3');
    from.unmount();

    const view = render(<Host shown={false} />);
    expect(view.container.textContent).toBe('0');
    view.rerender(<Host shown />);
    expect(view.container.textContent).toBe('1');
    nextFrame();
    expect(view.container.textContent).toBe('2');
    nextFrame();
    expect(view.container.textContent).toBe('3');
    nextFrame();
    expect(frames).toHaveLength(0);
    // Hidden and shown again: it appears anew.
    view.rerender(<Host shown={false} />);
    expect(view.container.textContent).toBe('0');
    view.rerender(<Host shown />);
    expect(view.container.textContent).toBe('1');
    // A part is drawn within its frame's callback, not after the frame.
    frames.splice(0).forEach((run) => run(0));
    expect(view.container.textContent).toBe('2');
  });
});
