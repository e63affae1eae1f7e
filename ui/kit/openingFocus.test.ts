import { describe, expect, it } from 'vitest';
import { firstControl } from './openingFocus';

function dialog(html: string): HTMLElement {
  const element = document.createElement('div');
  element.setAttribute('role', 'dialog');
  element.innerHTML = html;
  document.body.replaceChildren(element);
  // The DOM emulation lays nothing out: every element counts as drawn unless hidden by display.
  for (const e of element.querySelectorAll<HTMLElement>('*'))
    e.getClientRects = () => (e.closest('[style*="display: none"]') ? [] : [new DOMRect(0, 0, 10, 10)]) as unknown as DOMRectList;
  return element;
}

const close = '<button data-slot="modal-close-trigger" aria-label="Close">×</button>';

describe('firstControl', () => {
  it.each([
    ['the body before the close button and the footer', `${close}<div data-slot="modal-body"><input aria-label="Name"></div><div data-slot="modal-footer"><button>OK</button></div>`, 'Name'],
    ['the footer when the body has no control', `${close}<div data-slot="modal-body"><p>Text</p></div><div data-slot="modal-footer"><button disabled>No</button><button>OK</button></div>`, 'OK'],
    ['the close button when nothing else', `${close}<div data-slot="modal-body"><p>Text</p></div>`, 'Close'],
    ['a list at its selected option', `<div data-slot="modal-body"><div role="listbox" tabindex="0"><div role="option" tabindex="-1">A</div><div role="option" tabindex="-1" aria-selected="true">B</div></div></div>`, 'B'],
    ['no hidden, inert or out-of-order control', `<div data-slot="modal-body"><div style="display: none"><button>Hidden</button></div><div inert><button>Inert</button></div><button tabindex="-1">Skipped</button><a href="#">Link</a></div>`, 'Link'],
    ['a plain dialog in order', `<button>Later</button><button>Now</button>`, 'Later'],
  ])('%s', (_, html, expected) => {
    const found = firstControl(dialog(html));
    expect(found?.getAttribute('aria-label') ?? found?.textContent).toBe(expected);
  });
});
