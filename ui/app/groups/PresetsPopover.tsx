import { Input, Popover } from '@heroui/react';
import { memo, useCallback, useEffect, useMemo, useRef, useState, type KeyboardEvent } from 'react';
import { Badge } from '../../kit/controls/Badge';
import { Button, IconButton } from '../../kit/controls/Button';
import { DataTable, type DataColumn } from '../../kit/controls/dataTable/DataTable';
import { toast } from '../../kit/controls/toast';
import { Tooltip } from '../../kit/controls/Tooltip';
import { useTranslate } from '../../kit/i18n/translate';
import { DiskIcon, LayersIcon, TrashIcon } from '../../kit/icons';
import { groupsStore, type GroupPreset } from './groupsStore';

export const PRESET_NAME_MAX = 64;

/** A preset matches when its lower-cased name holds the lower-cased, trimmed query. */
export function presetMatches(preset: GroupPreset, query: string): boolean {
  return preset.name.toLowerCase().includes(query.trim().toLowerCase());
}

export function PresetsPopover() {
  const t = useTranslate();
  const presets = groupsStore((s) => s.presets);
  const activePresetId = groupsStore((s) => s.activePresetId);
  const canSave = groupsStore((s) => s.groups.some((g) => g.memberIds.length > 0));
  const [open, setOpen] = useState(false);
  // While a preset is being named: the name the field starts with.
  const [naming, setNaming] = useState<string | null>(null);
  const [selectedIds, setSelectedIds] = useState<string[]>([]);

  const active = presets.find((p) => p.id === activePresetId);

  // Leaving naming mode puts the focus back on the save button, so it stays in the panel.
  const saveButton = useRef<HTMLButtonElement>(null);
  const wasNaming = useRef(false);
  useEffect(() => {
    if (wasNaming.current && naming === null) saveButton.current?.focus();
    wasNaming.current = naming !== null;
  }, [naming]);

  const onOpenChange = (next: boolean) => {
    setOpen(next);
    if (!next) {
      setNaming(null);
      setSelectedIds([]);
    }
  };

  const startNaming = () => setNaming(t('presets.default-name', { n: presets.length + 1 }));
  const leaveNaming = useCallback(() => setNaming(null), []);
  const save = useCallback(
    (name: string) => {
      if (!groupsStore.getState().savePreset(name)) {
        toast.error(t('presets.save-fail'));
        return;
      }
      toast.success(t('presets.saved-toast', { name: name.trim() }));
      setNaming(null);
    },
    [t],
  );

  const deleteSelected = () => {
    if (selectedIds.length === 0) return;
    const n = selectedIds.length;
    groupsStore.getState().deletePresets(selectedIds);
    setSelectedIds([]);
    toast.success(t('presets.bulk-delete-toast', { n }));
  };

  const columns = useMemo<DataColumn<GroupPreset>[]>(
    () => [
      {
        key: 'name',
        header: t('presets.title'),
        sortable: true,
        sortValue: (p) => p.name,
        render: (p) => (
          <div className="flex min-w-0 flex-col">
            <span className="truncate text-sm font-medium">{p.name}</span>
            <span className="text-[11px] text-ink-muted">
              {t('presets.summary', { groups: p.groups.length, props: p.groups.reduce((sum, g) => sum + g.memberIds.length, 0) })}
            </span>
          </div>
        ),
      },
    ],
    [t],
  );

  const triggerTip = active ? t('presets.trigger-active-tip', { name: active.name }) : t('presets.trigger-tip');

  return (
    <Popover isOpen={open} onOpenChange={onOpenChange}>
      <Tooltip content={triggerTip} placement="bottom" disabled={open}>
        <Button variant="secondary" size="sm" className="max-w-[11rem]">
          <LayersIcon size={14} className="shrink-0" />
          <span className="truncate">{active ? active.name : t('presets.trigger')}</span>
          {!active && presets.length > 0 && (
            <Badge variant="muted" tabular>
              {presets.length}
            </Badge>
          )}
        </Button>
      </Tooltip>
      <Popover.Content placement="bottom end" className="w-[24rem] max-w-[calc(100vw-1rem)]">
        <Popover.Dialog aria-label={t('presets.title')} className="flex flex-col gap-3 p-3 outline-none">
          {naming !== null ? (
            <PresetNameRow initial={naming} onSave={save} onLeave={leaveNaming} />
          ) : (
            <Tooltip content={canSave ? t('presets.save-tip') : t('presets.save-disabled-tip')} className="flex">
              <Button ref={saveButton} variant="primary" size="sm" fullWidth isDisabled={!canSave} onPress={startNaming}>
                <DiskIcon size={14} />
                {t('presets.save-current')}
              </Button>
            </Tooltip>
          )}
          <DataTable<GroupPreset>
            aria-label={t('presets.title')}
            columns={columns}
            rows={presets}
            rowKey={(p) => p.id}
            searchable
            searchFn={presetMatches}
            initialSort={{ key: 'name', dir: 'asc' }}
            paginated={false}
            maxHeight="18rem"
            selectable
            selectedIds={selectedIds}
            onSelectedChange={setSelectedIds}
            onDeleteSelected={deleteSelected}
            labels={{ search: t('presets.search-placeholder'), empty: t('presets.empty'), selectAll: t('presets.select-all-aria') }}
            filters={
              selectedIds.length > 0 && (
                <Button variant="danger" size="sm" onPress={deleteSelected}>
                  {t('presets.bulk-delete', { n: selectedIds.length })}
                </Button>
              )
            }
            onRowClick={(p) => {
              groupsStore.getState().loadPreset(p.id);
              onOpenChange(false);
              toast.success(t('presets.applied-toast', { name: p.name }));
            }}
            rowActions={(p) => (
              <Tooltip content={t('presets.delete-tip')}>
                <IconButton
                  aria-label={t('presets.delete-aria', { name: p.name })}
                  onPress={() => {
                    groupsStore.getState().deletePreset(p.id);
                    setSelectedIds((ids) => ids.filter((id) => id !== p.id));
                  }}
                  className="size-7 min-w-7"
                >
                  <TrashIcon size={14} />
                </IconButton>
              </Tooltip>
            )}
          />
        </Popover.Dialog>
      </Popover.Content>
    </Popover>
  );
}

interface PresetNameRowProps {
  initial: string;
  onSave: (name: string) => void;
  onLeave: () => void;
}

/**
 * The name of the preset about to be saved, and its save button. The text lives here, so a key
 * typed into the field draws this row alone, not the table of presets under it. Enter saves;
 * Escape leaves naming and keeps the popover open.
 */
const PresetNameRow = memo(function PresetNameRow({ initial, onSave, onLeave }: PresetNameRowProps) {
  const t = useTranslate();
  const [name, setName] = useState(initial);
  const onKeyDown = (event: KeyboardEvent) => {
    if (event.key === 'Enter') {
      event.preventDefault();
      onSave(name);
    } else if (event.key === 'Escape') {
      event.preventDefault();
      event.stopPropagation();
      onLeave();
    }
  };
  return (
    <div className="flex items-center gap-2">
      <Input
        autoFocus
        aria-label={t('presets.name-placeholder')}
        placeholder={t('presets.name-placeholder')}
        maxLength={PRESET_NAME_MAX}
        value={name}
        onChange={(e) => setName(e.target.value)}
        onKeyDown={onKeyDown}
        className="min-w-0 flex-1 text-sm"
      />
      <Button variant="primary" size="sm" onPress={() => onSave(name)}>
        {t('presets.save-action')}
      </Button>
    </div>
  );
});
