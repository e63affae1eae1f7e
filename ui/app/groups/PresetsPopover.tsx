import { Input, Popover } from '@heroui/react';
import { useEffect, useMemo, useRef, useState, type KeyboardEvent } from 'react';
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
  const [naming, setNaming] = useState(false);
  const [name, setName] = useState('');
  const [selectedIds, setSelectedIds] = useState<string[]>([]);

  const active = presets.find((p) => p.id === activePresetId);

  // Leaving naming mode puts the focus back on the save button, so it stays in the panel.
  const saveButton = useRef<HTMLButtonElement>(null);
  const wasNaming = useRef(false);
  useEffect(() => {
    if (wasNaming.current && !naming) saveButton.current?.focus();
    wasNaming.current = naming;
  }, [naming]);

  const onOpenChange = (next: boolean) => {
    setOpen(next);
    if (!next) {
      setNaming(false);
      setName('');
      setSelectedIds([]);
    }
  };

  const startNaming = () => {
    setName(t('presets.default-name', { n: presets.length + 1 }));
    setNaming(true);
  };
  const leaveNaming = () => {
    setNaming(false);
    setName('');
  };
  const save = () => {
    if (!groupsStore.getState().savePreset(name)) {
      toast.error(t('presets.save-fail'));
      return;
    }
    toast.success(t('presets.saved-toast', { name: name.trim() }));
    leaveNaming();
  };
  const onNameKey = (event: KeyboardEvent) => {
    if (event.key === 'Enter') {
      event.preventDefault();
      save();
    } else if (event.key === 'Escape') {
      // Escape leaves naming mode; the popover stays open.
      event.preventDefault();
      event.stopPropagation();
      leaveNaming();
    }
  };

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
          {naming ? (
            <div className="flex items-center gap-2">
              <Input
                autoFocus
                aria-label={t('presets.name-placeholder')}
                placeholder={t('presets.name-placeholder')}
                maxLength={PRESET_NAME_MAX}
                value={name}
                onChange={(e) => setName(e.target.value)}
                onKeyDown={onNameKey}
                className="min-w-0 flex-1 text-sm"
              />
              <Button variant="primary" size="sm" onPress={save}>
                {t('presets.save-action')}
              </Button>
            </div>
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
