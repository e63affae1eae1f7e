import { useDroppable } from '@dnd-kit/core';
import { useMemo, useRef, useState, type KeyboardEvent, type MouseEvent } from 'react';
import { Badge } from '../../kit/controls/Badge';
import { Button, IconButton } from '../../kit/controls/Button';
import { EmptyState } from '../../kit/controls/EmptyState';
import { toast } from '../../kit/controls/toast';
import { Tooltip } from '../../kit/controls/Tooltip';
import { useTranslate, type Translate } from '../../kit/i18n/translate';
import { isDeleteKey } from '../../kit/keys';
import { editorStore, fieldLabel, fieldOrder, type FieldType, type SaveState } from '../form';
import { filesStore, tickedCount } from '../files';
import { SaveOptionsModal } from '../save';
import { NEW_GROUP_TARGET_ID, type NewGroupTargetData } from './dragRules';
import { GroupCard, type CardDrag } from './GroupCard';
import { PlusIcon, SquaresIcon } from '../../kit/icons';
import { PresetsPopover } from './PresetsPopover';
import { assignedFields, groupsStore } from './groupsStore';
import { runGroups, valuedGroups } from './runGroups';
import { useListSelection } from './useListSelection';
import { useRevealAdded } from './useRevealAdded';

export interface GroupsPaneProps {
  /** The type of the property being dragged. */
  draggedPropertyType: FieldType | null;
  /** The group being dragged. */
  draggedGroup: { id: string; dataType: FieldType | null } | null;
}

export interface RunButtonState {
  enabled: boolean;
  label: string;
  hint: string | null;
}

/** The run button's label, enable rule and hint. */
export function runButtonState(
  t: Translate,
  { saveState, fileCount, tickedCount, valued }: { saveState: SaveState; fileCount: number; tickedCount: number; valued: number },
): RunButtonState {
  const enabled = valued > 0 && tickedCount > 0 && saveState !== 'saving';
  const label =
    saveState === 'saving'
      ? t('groups.run-applying')
      : fileCount === 0
        ? t('groups.run-no-files')
        : tickedCount === 0
          ? t('groups.run-none-ticked')
          : t('groups.run-label', { n: tickedCount });
  const hint =
    fileCount === 0
      ? t('groups.run-hint-no-files')
      : tickedCount === 0
        ? t('groups.run-hint-none-ticked')
        : valued === 0
          ? t('groups.run-hint-no-value')
          : null;
  return { enabled, label, hint };
}

/** Typing in a field keeps its keys: the pane's shortcuts are for the cards. */
function isTypingTarget(target: EventTarget | null): boolean {
  return target instanceof HTMLElement && (target.isContentEditable || ['INPUT', 'TEXTAREA', 'SELECT'].includes(target.tagName));
}

function NewGroupTarget({ propertyDrag }: { propertyDrag: boolean }) {
  const t = useTranslate();
  const data: NewGroupTargetData = { kind: 'new-group' };
  const { setNodeRef, isOver } = useDroppable({ id: NEW_GROUP_TARGET_ID, data });
  const create = () => {
    const id = groupsStore.getState().createGroup(t('new-group.default-name'));
    editorStore.getState().selectGroup(id);
  };
  return (
    <div ref={setNodeRef} data-new-group-target data-drop={isOver && propertyDrag ? 'over' : undefined} className={`rounded-lg ${isOver && propertyDrag ? 'ring-2 ring-accent ring-offset-2 ring-offset-panel' : ''}`}>
      <Button variant="amber" fullWidth onPress={create}>
        <PlusIcon size={15} />
        {t('new-group.label')}
      </Button>
    </div>
  );
}

function SplitAllButton() {
  const t = useTranslate();
  const groups = groupsStore((s) => s.groups);
  const ungrouped = useMemo(() => {
    const assigned = assignedFields(groups);
    return fieldOrder.filter((f) => !assigned.has(f)).length;
  }, [groups]);
  const split = () => {
    const n = groupsStore.getState().splitFieldsIntoGroups(fieldOrder, fieldLabel);
    if (n > 0) toast.success(t('groups.split-all-toast', { n }));
  };
  return (
    <Tooltip placement="bottom" content={ungrouped === 0 ? t('groups.split-all-tip-empty') : t('groups.split-all-tip', { n: ungrouped })}>
      <IconButton variant="secondary" aria-label={t('groups.split-all')} isDisabled={ungrouped === 0} onPress={split}>
        <SquaresIcon size={15} />
      </IconButton>
    </Tooltip>
  );
}

function RunButton() {
  const t = useTranslate();
  const saveState = editorStore((s) => s.saveState);
  const fileCount = filesStore((s) => s.files.length);
  const ticked = filesStore(tickedCount);
  const valued = groupsStore((s) => valuedGroups(s.groups, s.draftValues).length);
  const [confirming, setConfirming] = useState(false);
  const state = runButtonState(t, { saveState, fileCount, tickedCount: ticked, valued });
  return (
    <>
      <Tooltip content={state.hint ?? ''} disabled={state.hint === null} className="flex">
        <Button variant="primary" fullWidth isDisabled={!state.enabled} onPress={() => setConfirming(true)}>
          {state.label}
        </Button>
      </Tooltip>
      <SaveOptionsModal
        open={confirming}
        onClose={() => setConfirming(false)}
        applyLabel={state.label}
        canApply={state.enabled}
        onApply={() => {
          setConfirming(false);
          void runGroups();
        }}
      />
    </>
  );
}

/** The right-hand column: the groups as cards, the new-group target and the run button. */
export function GroupsPane({ draggedPropertyType, draggedGroup }: GroupsPaneProps) {
  const t = useTranslate();
  const groups = groupsStore((s) => s.groups);
  const order = useMemo(() => groups.map((g) => g.id), [groups]);
  const selection = useListSelection(order);
  const selectedCount = selection.selected.size;
  const region = useRef<HTMLDivElement>(null);
  useRevealAdded(region, order);

  const cardDrag: CardDrag | null = draggedGroup
    ? { type: draggedGroup.dataType, sourceGroupId: draggedGroup.id }
    : draggedPropertyType !== null
      ? { type: draggedPropertyType, sourceGroupId: null }
      : null;

  const deleteSelected = () => {
    const ids = [...selection.selected];
    if (ids.length === 0) return;
    groupsStore.getState().deleteGroups(ids);
    selection.clear();
    toast.success(t('groups.bulk-delete-toast', { n: ids.length }));
  };

  const onCardClick = (id: string, event: MouseEvent) => {
    event.stopPropagation();
    if (!selection.onClick(id, event)) editorStore.getState().selectGroup(id);
  };

  const onKeyDown = (event: KeyboardEvent) => {
    if (isTypingTarget(event.target)) return;
    if ((event.ctrlKey || event.metaKey) && event.key.toLowerCase() === 'a') {
      if (order.length === 0) return;
      event.preventDefault();
      selection.selectAll();
    } else if (event.key === 'Escape' && selectedCount > 0) {
      event.preventDefault();
      selection.clear();
    } else if (isDeleteKey(event) && selectedCount > 0) {
      event.preventDefault();
      deleteSelected();
    }
  };

  return (
    <div className="flex min-h-0 flex-1 flex-col">
      <div className="flex h-11 shrink-0 items-center gap-2 border-b border-hairline px-3">
        <span className="text-sm font-semibold">{t('groups.column-title')}</span>
        <Badge variant="muted" tabular>
          {selectedCount > 0
            ? t('groups.selected-count', { n: selectedCount })
            : groups.length === 0
              ? t('groups.none')
              : t('groups.count', { n: groups.length })}
        </Badge>
        <span className="ml-auto flex items-center gap-1.5">
          {selectedCount > 0 && (
            <Button variant="danger" size="sm" onPress={deleteSelected}>
              {t('groups.bulk-delete', { n: selectedCount })}
            </Button>
          )}
          <SplitAllButton />
          <PresetsPopover />
        </span>
      </div>
      <div
        ref={region}
        role="region"
        aria-label={t('groups.column-title')}
        tabIndex={-1}
        onKeyDown={onKeyDown}
        onClick={() => {
          if (selectedCount > 0) selection.clear();
        }}
        className="min-h-0 flex-1 overflow-y-auto p-2 outline-none"
      >
        {groups.length === 0 ? (
          <EmptyState variant="quiet" glyph={<SquaresIcon size={30} />} title={t('groups.empty-title')} body={t('groups.empty-body')} />
        ) : (
          <div className="flex flex-col gap-2">
            {groups.map((group) => (
              <GroupCard key={group.id} group={group} drag={cardDrag} inSelection={selection.selected.has(group.id)} onClick={onCardClick} />
            ))}
          </div>
        )}
      </div>
      <div className="flex shrink-0 flex-col gap-2 border-t border-hairline p-2">
        <NewGroupTarget propertyDrag={draggedPropertyType !== null} />
        <RunButton />
      </div>
    </div>
  );
}
