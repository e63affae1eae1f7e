import type { Active, Announcements, DndContextProps, Over, ScreenReaderInstructions } from '@dnd-kit/core';
import { useMemo } from 'react';
import type { Translate } from './i18n/translate';
import { useTranslate } from './i18n/translate';

/** What a screen reader calls a dragged item or a drop target: its `label` data, never its id. */
function spoken(node: Active | Over | null | undefined, fallback: string): string {
  const label: unknown = node?.data.current?.label;
  return typeof label === 'string' && label !== '' ? label : fallback;
}

/** The drag context's instructions and announcements in the current language. */
export function dragAccessibility(t: Translate): NonNullable<DndContextProps['accessibility']> {
  const item = (active: Active) => spoken(active, t('a11y.drag-item'));
  const target = (over: Over) => spoken(over, t('a11y.drop-area'));
  const announcements: Announcements = {
    onDragStart: ({ active }) => t('a11y.drag-start', { item: item(active) }),
    onDragOver: ({ active, over }) =>
      over ? t('a11y.drag-over', { item: item(active), target: target(over) }) : t('a11y.drag-outside', { item: item(active) }),
    onDragEnd: ({ active, over }) =>
      over ? t('a11y.drag-drop', { item: item(active), target: target(over) }) : t('a11y.drag-drop-nowhere', { item: item(active) }),
    onDragCancel: ({ active }) => t('a11y.drag-cancel', { item: item(active) }),
  };
  const screenReaderInstructions: ScreenReaderInstructions = { draggable: t('a11y.drag-instructions') };
  return { announcements, screenReaderInstructions };
}

export function useDragAccessibility() {
  const t = useTranslate();
  return useMemo(() => dragAccessibility(t), [t]);
}

/**
 * The role description of a draggable element, for `useDraggable` and `useSortable`. A draggable
 * that holds controls of its own (a row with its buttons) is a group, not a button: a button
 * holds no other control.
 */
export function useDraggableAttributes(holdsControls = false) {
  const t = useTranslate();
  return useMemo(() => ({ roleDescription: t('a11y.draggable'), ...(holdsControls ? { role: 'group' } : {}) }), [t, holdsControls]);
}
