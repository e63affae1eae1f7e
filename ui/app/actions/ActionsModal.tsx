import { ListBox } from '@heroui/react';
import { useCallback, useEffect, useRef, useState, type KeyboardEvent } from 'react';
import type { Selection } from 'react-aria-components';
import { Badge } from '../../kit/controls/Badge';
import { Button } from '../../kit/controls/Button';
import { Modal } from '../../kit/controls/Modal';
import { toast } from '../../kit/controls/toast';
import { Tooltip } from '../../kit/controls/Tooltip';
import { useTranslate } from '../../kit/i18n/translate';
import { CopyIcon, PlayIcon, PlusIcon, TrashIcon } from '../../kit/icons';
import { isDeleteKey } from '../../kit/keys';
import { clickInList } from '../../kit/listSelection';
import { filesStore, tickedCount } from '../files';
import { ActionGroupEditor } from './ActionGroupEditor';
import type { ActionStep, ActionType } from './actionRules';
import { actionGroupsStore } from './actionGroupsStore';
import { listRows, sameRows, type ListRow } from './listRows';
import { runActions } from './runActions';

export interface ActionsModalProps {
  open: boolean;
  onClose: () => void;
}

/** How long a first click on Delete stays armed. */
export const ARM_LAPSE_MS = 2500;

const store = actionGroupsStore.getState;

/**
 * The groups as the list shows them, the same list as long as no name, step count or order
 * changes: a key typed into a step's field leaves the dialog's list alone.
 */
function useListRows(): readonly ListRow[] {
  const last = useRef<readonly ListRow[]>([]);
  return actionGroupsStore((s) => {
    const rows = listRows(s.groups);
    if (!sameRows(last.current, rows)) last.current = rows;
    return last.current;
  });
}

/** The current group's editor; it alone follows the group's steps. */
function CurrentGroupEditor({ groupId }: { groupId: string }) {
  const group = actionGroupsStore((s) => s.groups.find((g) => g.id === groupId));
  const onRename = useCallback((name: string) => store().renameGroup(groupId, name), [groupId]);
  const onAdd = useCallback((type: ActionType) => store().addAction(groupId, type), [groupId]);
  const onUpdate = useCallback((index: number, step: ActionStep) => store().updateAction(groupId, index, step), [groupId]);
  const onRemove = useCallback((index: number) => store().removeAction(groupId, index), [groupId]);
  const onReorder = useCallback((from: number, to: number) => store().reorderActions(groupId, from, to), [groupId]);
  if (!group) return null;
  return (
    <ActionGroupEditor
      groupId={group.id}
      name={group.name}
      steps={group.actions}
      onRename={onRename}
      onAdd={onAdd}
      onUpdate={onUpdate}
      onRemove={onRemove}
      onReorder={onReorder}
    />
  );
}

/** The action groups: the list on the left, the current group's editor beside it. */
export function ActionsModal({ open, onClose }: ActionsModalProps) {
  const t = useTranslate();
  const groups = useListRows();
  const tickedFiles = filesStore(tickedCount);
  const [currentId, setCurrentId] = useState<string | null>(null);
  const [selected, setSelected] = useState<ReadonlySet<string>>(new Set());
  const [armedId, setArmedId] = useState<string | null>(null);
  const [running, setRunning] = useState(false);
  const armTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  // Where the next Shift range starts: the row last chosen alone or toggled. Whether Shift is
  // held comes from the press or key that changes the selection, which the list reports after.
  const anchor = useRef<string | null>(null);
  const shiftHeld = useRef(false);

  const current = groups.find((g) => g.id === currentId);

  const select = (id: string | null) => {
    setCurrentId(id);
    setSelected(id === null ? new Set() : new Set([id]));
    anchor.current = id;
  };

  useEffect(() => {
    if (!open) return;
    if (currentId === null ? groups.length > 0 : !groups.some((g) => g.id === currentId)) select(groups[0]?.id ?? null);
  }, [open, groups, currentId]);

  const disarm = () => {
    clearTimeout(armTimer.current);
    setArmedId(null);
  };
  useEffect(disarm, [currentId]);
  useEffect(() => () => clearTimeout(armTimer.current), []);

  const onSelectionChange = (keys: Selection) => {
    const order = groups.map((g) => g.id);
    // The list's own selection carries the row it was changed at.
    const at = keys === 'all' ? null : (keys as Selection & { currentKey?: unknown }).currentKey;
    let chosen: string[];
    if (keys === 'all') {
      chosen = order;
      anchor.current = order.at(-1) ?? null;
    } else if (shiftHeld.current && typeof at === 'string') {
      const range = clickInList({ selected, anchor: anchor.current }, at, { shiftKey: true, ctrlKey: false, metaKey: false }, order);
      chosen = order.filter((id) => range.selection.selected.has(id));
      anchor.current = range.selection.anchor;
    } else {
      chosen = order.filter((id) => keys.has(id));
      if (typeof at === 'string') anchor.current = at;
    }
    setSelected(new Set(chosen));
    if (chosen.length === 1) setCurrentId(chosen[0]!);
    else if (chosen.length > 1 && (currentId === null || !chosen.includes(currentId))) setCurrentId(chosen[0]!);
  };

  const bulkDelete = () => {
    const ids = groups.filter((g) => selected.has(g.id)).map((g) => g.id);
    if (ids.length === 0) return;
    store().deleteGroups(ids);
    setCurrentId(groups.find((g) => !selected.has(g.id))?.id ?? null);
    setSelected(new Set());
    toast.success(t('actions.bulk-delete-toast', { n: ids.length }));
  };

  const onListKeyDown = (event: KeyboardEvent) => {
    shiftHeld.current = event.shiftKey;
    const mod = event.ctrlKey || event.metaKey;
    if (mod && event.key.toLowerCase() === 'a') {
      event.preventDefault();
      event.stopPropagation();
      if (groups.length > 0) onSelectionChange('all');
    } else if (event.key === 'Escape' && selected.size > 0) {
      event.preventDefault();
      event.stopPropagation();
      setSelected(new Set());
    } else if (isDeleteKey(event) && selected.size > 0) {
      event.preventDefault();
      event.stopPropagation();
      bulkDelete();
    }
  };

  const onDelete = () => {
    if (selected.size > 1) {
      bulkDelete();
      return;
    }
    if (!current) return;
    if (armedId === current.id) {
      disarm();
      store().deleteGroup(current.id);
      return;
    }
    clearTimeout(armTimer.current);
    setArmedId(current.id);
    armTimer.current = setTimeout(() => setArmedId(null), ARM_LAPSE_MS);
  };

  const onRun = () => {
    const group = store().groups.find((g) => g.id === currentId);
    if (!group) return;
    void runActions(group, setRunning);
  };

  const bulk = selected.size > 1;
  const armed = current !== undefined && armedId === current.id;
  const runDisabled = running || !current || current.steps === 0 || tickedFiles === 0;
  const runLabel = running
    ? t('actions.btn-running')
    : tickedFiles === 0
      ? t('actions.btn-run-need-files')
      : t('actions.btn-run-on', { n: tickedFiles });

  const footer = (
    <div className="flex w-full items-center gap-2">
      {current && (
        <>
          <Button variant="outline" isDisabled={running} onPress={() => select(store().duplicateGroup(current.id))}>
            <CopyIcon size={15} />
            {t('actions.btn-duplicate')}
          </Button>
          <Button variant={bulk || armed ? 'danger' : 'ghost'} isDisabled={running} onPress={onDelete}>
            <TrashIcon size={15} />
            {bulk ? t('actions.bulk-delete', { n: selected.size }) : armed ? t('actions.btn-delete-confirm') : t('actions.btn-delete')}
          </Button>
        </>
      )}
      <span className="ml-auto flex items-center gap-2">
        <Button variant="ghost" isDisabled={running} onPress={onClose}>
          {t('actions.btn-close')}
        </Button>
        <Button variant="primary" isDisabled={runDisabled} onPress={onRun}>
          <PlayIcon size={14} />
          {runLabel}
        </Button>
      </span>
    </div>
  );

  return (
    <Modal open={open} onClose={onClose} size="xl" title={t('actions.modal-title')} closeLabel={t('actions.btn-close')} footer={footer}>
      {/* Each column takes its size from the grid and is laid out on its own: a key typed into a
          step changes the step's summary line, and without a GPU a layout that reached the
          dialog's grid drew the whole editor again, late, for every key. */}
      <div className="grid h-[70vh] min-h-0 grid-cols-[240px_minmax(0,1fr)] gap-4">
        <section className="flex min-h-0 flex-col gap-2 border-r border-hairline pr-3 contain-size contain-layout" aria-label={t('actions.list-heading')}>
          <div className="text-[11px] font-semibold tracking-wider text-ink-muted uppercase">
            {selected.size > 0 ? t('actions.selected-count', { n: selected.size }) : t('actions.list-heading')}
          </div>
          {groups.length === 0 ? (
            <div className="flex flex-1 flex-col items-center justify-center gap-1 text-center text-sm text-ink-muted">
              <p>{t('actions.empty-list-line1')}</p>
              <p>{t('actions.empty-list-line2')}</p>
            </div>
          ) : (
            <div
              className="min-h-0 flex-1 overflow-y-auto"
              onKeyDownCapture={onListKeyDown}
              onPointerDownCapture={(event) => (shiftHeld.current = event.shiftKey)}
            >
              <ListBox
                aria-label={t('actions.list-heading')}
                selectionMode="multiple"
                selectionBehavior="replace"
                selectedKeys={selected}
                onSelectionChange={onSelectionChange}
              >
                {groups.map((group) => (
                  <ListBox.Item
                    key={group.id}
                    id={group.id}
                    textValue={group.name}
                    data-current={group.id === currentId || undefined}
                    className={group.id === currentId ? 'bg-accent/12 font-medium text-accent-ink' : undefined}
                  >
                    <Tooltip content={group.name} className="min-w-0 flex-1">
                      <span className="block truncate">{group.name}</span>
                    </Tooltip>
                    <Badge variant="muted" tabular>
                      {group.steps}
                    </Badge>
                  </ListBox.Item>
                ))}
              </ListBox>
            </div>
          )}
          <Button variant="outline" fullWidth onPress={() => select(store().createGroup(t('actions.new-default-name')))}>
            <PlusIcon size={15} />
            {t('actions.btn-new')}
          </Button>
        </section>
        <div className="min-h-0 overflow-y-auto pr-1 contain-size contain-layout">
          {current ? (
            <CurrentGroupEditor groupId={current.id} />
          ) : (
            <p className="grid h-full place-items-center text-sm text-ink-muted">{t('actions.editor-empty')}</p>
          )}
        </div>
      </div>
    </Modal>
  );
}
