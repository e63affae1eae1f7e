import { useDndMonitor } from '@dnd-kit/core';
import { useEffect, useMemo, useRef, useState, type KeyboardEvent, type MouseEvent } from 'react';
import { EmptyState } from '../../kit/controls/EmptyState';
import { useTranslate } from '../../kit/i18n/translate';
import { focusByKey, tabStops } from '../../kit/openingFocus';
import { CheckCircleIcon } from '../../kit/icons';
import type { FieldName } from '../../kit/records';
import { editorStore, fieldOrder, fieldsBySection, sectionKeys } from '../form';
import { assignedFields, groupsStore } from '../groups';
import { clickRow, draggedFields, noPaneSelection, pruneSelection, pushState, rowAfterPush, steppedField } from './paneRules';
import { PropertyRow } from './PropertyRow';

/** The properties that no group holds, by section; they are dragged or pushed into groups. */
export function PropertiesPane() {
  const t = useTranslate();
  const groups = groupsStore((s) => s.groups);
  const selectionMode = editorStore((s) => s.selectionMode);
  const activeField = editorStore((s) => s.activeField);
  const activeGroupId = editorStore((s) => s.activeGroupId);

  const ungrouped = useMemo(() => {
    const assigned = assignedFields(groups);
    return fieldOrder.filter((f) => !assigned.has(f));
  }, [groups]);
  const sections = useMemo(() => fieldsBySection(ungrouped), [ungrouped]);
  const paneOrder = useMemo(() => sections.flatMap((s) => s.fields), [sections]);
  const activeGroup = selectionMode === 'group' ? groups.find((g) => g.id === activeGroupId) : undefined;

  const [selection, setSelection] = useState(noPaneSelection);
  useEffect(() => setSelection((current) => pruneSelection(current, paneOrder)), [paneOrder]);

  const onClick = (field: FieldName, event: MouseEvent) => {
    const result = clickRow(selection, field, event, paneOrder);
    setSelection(result.selection);
    if (result.selectProperty) editorStore.getState().selectProperty(field);
  };
  // Up and Down go from row to row, except while a drag runs: its keys are the drag's.
  const dragging = useRef(false);
  const monitor = useMemo(
    () => ({
      onDragStart: () => void (dragging.current = true),
      onDragEnd: () => void (dragging.current = false),
      onDragCancel: () => void (dragging.current = false),
    }),
    [],
  );
  useDndMonitor(monitor);
  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    const row = event.target instanceof HTMLElement ? event.target : null;
    const field = row?.dataset.field as FieldName | undefined;
    if (!row || !field || dragging.current) return;
    if (event.altKey || event.ctrlKey || event.metaKey || event.shiftKey) return;
    const to = steppedField(event.key, field, paneOrder);
    if (to === null) {
      if (event.key === 'ArrowDown' || event.key === 'ArrowUp') event.preventDefault();
      return;
    }
    event.preventDefault();
    const next = event.currentTarget.querySelector<HTMLElement>(`[data-field="${to}"]`);
    if (next) focusByKey(next);
  };
  const list = useRef<HTMLDivElement>(null);
  // Whether the last press in the list came from the keyboard.
  const byKey = useRef(false);
  const onPush = (field: FieldName) => {
    if (!activeGroup) return;
    const group = activeGroup.id;
    const to = rowAfterPush(field, paneOrder);
    groupsStore.getState().addMember(group, field);
    if (!byKey.current) return;
    // Pushed from the keyboard, the row and its focused button have left the pane: the focus goes
    // on, drawn, to the row that took its place (to its push button while that still takes this
    // group's type), else to the group it went into.
    requestAnimationFrame(() => {
      const row = to === null ? null : list.current?.querySelector<HTMLElement>(`[data-field="${to}"]`);
      const button = row?.querySelector<HTMLElement>('button[data-push]:not([disabled])');
      const card = document.querySelector<HTMLElement>(`[data-group-id="${group}"]`);
      const target = button ?? row ?? (card ? tabStops(card)[0] : undefined);
      if (target) focusByKey(target);
    });
  };

  return (
    <div className="flex min-h-0 flex-1 flex-col">
      <div className="flex h-11 shrink-0 items-center gap-2 border-b border-hairline px-3">
        <span className="text-sm font-semibold">{t('properties.column-title')}</span>
        <span className="ml-auto text-xs text-ink-muted tabular-nums">{t('properties.ungrouped-count', { n: ungrouped.length })}</span>
      </div>
      {ungrouped.length === 0 ? (
        <EmptyState
          variant="quiet"
          glyph={<CheckCircleIcon size={30} />}
          title={t('properties.all-grouped-title')}
          body={t('properties.all-grouped-body')}
        />
      ) : (
        <div
          ref={list}
          className="min-h-0 flex-1 overflow-y-auto px-1.5 pb-2"
          onKeyDown={onKeyDown}
          onKeyDownCapture={() => (byKey.current = true)}
          onPointerDownCapture={() => (byKey.current = false)}
        >
          {sections.map(({ section, fields }) => (
            <div key={section} role="group" aria-label={t(sectionKeys[section])}>
              <div className="px-2.5 pt-3 pb-1 text-[10px] font-semibold tracking-[0.08em] text-ink-muted uppercase">
                {t(sectionKeys[section])}
              </div>
              <div className="flex flex-col gap-0.5">
                {fields.map((field) => (
                  <PropertyRow
                    key={field}
                    field={field}
                    dragFields={draggedFields(field, selection.selected, ungrouped)}
                    active={selectionMode === 'property' && activeField === field}
                    inMultiSelection={selection.selected.includes(field)}
                    push={pushState(field, activeGroup)}
                    onClick={onClick}
                    onPush={onPush}
                  />
                ))}
              </div>
            </div>
          ))}
        </div>
      )}
    </div>
  );
}
