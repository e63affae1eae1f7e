import { fireEvent, render } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { XIcon } from '../icons';
import { liveControls, stillControls, type RowControls } from './stillControls';

/** A row's controls drawn with one set, in every state a row shows them in. */
function Row({ controls: { Tooltip, Checkbox, IconButton }, ticked }: { controls: RowControls; ticked: boolean }) {
  return (
    <Tooltip content="/clips/a.mp4" wrap className="flex h-full min-w-0 flex-1 items-center">
      <Checkbox tabIndex={-1} aria-label="Tick a.mp4" checked={ticked} onChange={() => {}} />
      <Tooltip content="Read error" wrap className="flex">
        <span role="img" aria-label="Read error" />
      </Tooltip>
      <Tooltip content="Remove" placement="left">
        <IconButton aria-label="Remove a.mp4" excludeFromTabOrder onPress={() => {}}>
          <XIcon />
        </IconButton>
      </Tooltip>
      <Tooltip content="No group" placement="left">
        <IconButton aria-label="Push" data-push isDisabled={!ticked} onPress={() => {}} className="size-7 min-w-7 opacity-35">
          <XIcon />
        </IconButton>
      </Tooltip>
    </Tooltip>
  );
}

/**
 * The elements, their attributes and texts, in order. The order of an element's attributes is
 * left out (the kit sets some after the element is in place), and so are ids: the kit's controls
 * number their elements, and a still twin has no machinery that needs one.
 */
function markup(controls: RowControls, ticked: boolean): string {
  const { container } = render(<Row controls={controls} ticked={ticked} />);
  const serialize = (node: Node): string => {
    if (!(node instanceof Element)) return node.textContent ?? '';
    const attributes = [...node.attributes]
      .filter((a) => a.name !== 'id')
      .map((a) => `${a.name}="${a.value}"`)
      .sort();
    return `<${node.localName} ${attributes.join(' ')}>${[...node.childNodes].map(serialize).join('')}</${node.localName}>`;
  };
  return [...container.childNodes].map(serialize).join('');
}

describe('still controls', () => {
  it.each([true, false])('render the markup of the live ones (ticked: %s)', (ticked) => {
    expect(markup(stillControls, ticked)).toBe(markup(liveControls, ticked));
  });

  it('still do their job when used without the pointer', () => {
    const toggled = vi.fn();
    const pressed = vi.fn();
    const { Checkbox, IconButton } = stillControls;
    const { getByRole } = render(
      <>
        <Checkbox aria-label="Tick a.mp4" checked onChange={toggled} />
        <IconButton aria-label="Remove a.mp4" onPress={pressed}>
          <XIcon />
        </IconButton>
      </>,
    );
    fireEvent.click(getByRole('checkbox', { name: 'Tick a.mp4' }));
    fireEvent.click(getByRole('button', { name: 'Remove a.mp4' }));
    expect(toggled).toHaveBeenCalledWith(false);
    expect(pressed).toHaveBeenCalledOnce();
  });
});
