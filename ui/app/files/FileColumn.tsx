import { memo, useMemo, type KeyboardEvent, type SyntheticEvent } from 'react';
import { GridList, GridListItem, ListLayout, Virtualizer, type Selection } from 'react-aria-components';
import { Badge } from '../../kit/controls/Badge';
import { IconButton } from '../../kit/controls/Button';
import { Checkbox } from '../../kit/controls/Checkbox';
import { PathText, Tooltip } from '../../kit/controls/Tooltip';
import { useTranslate } from '../../kit/i18n/translate';
import { TrashIcon, XIcon } from '../../kit/icons';
import { isDeleteKey } from '../../kit/keys';
import type { ReadRecord } from '../../kit/records';
import { filesStore, tickedCount } from './filesStore';

const stop = (event: SyntheticEvent) => event.stopPropagation();
/** Presses on a row's own controls do not toggle the row. */
const ownPresses = { onPointerDown: stop, onPointerUp: stop, onClick: stop };

export const FILE_ROW_HEIGHT = 52;

function FileColumnHeader() {
  const t = useTranslate();
  const listed = filesStore((s) => s.files.length);
  const ticked = filesStore(tickedCount);
  const all = listed > 0 && ticked === listed;
  const some = ticked > 0 && !all;
  return (
    <div className="flex h-11 shrink-0 items-center gap-2.5 border-b border-hairline px-3">
      <Tooltip content={t(all ? 'files.select-all-untick-tip' : 'files.select-all-tick-tip')} className="flex">
        <Checkbox
          aria-label={t('files.select-all-aria')}
          checked={all}
          indeterminate={some}
          onChange={() => filesStore.getState().toggleAllSelected()}
        />
      </Tooltip>
      <span className="text-sm font-semibold">{t('files.column-title')}</span>
      <Badge variant="muted" tabular>
        {some ? t('files.selected-of', { n: ticked, total: listed }) : t('files.count', { n: listed })}
      </Badge>
      <span className="ml-auto">
        <Tooltip
          placement="bottom"
          content={ticked > 0 ? t('files.remove-selected-tip', { n: ticked }) : t('files.remove-selected-tip-empty')}
        >
          <IconButton
            aria-label={t('files.remove-selected-aria', { n: ticked })}
            isDisabled={ticked === 0}
            onPress={() => filesStore.getState().removeSelected()}
          >
            <TrashIcon />
          </IconButton>
        </Tooltip>
      </span>
    </div>
  );
}

/**
 * What a row shows. Only rows on screen render it: the list's collection holds one bare item per
 * file, so a long list costs little to build and a tick re-renders only the rows it changes.
 * The list re-renders the rows on screen whenever it changes (every batch of a folder being
 * read); a row whose file and tick stayed the same is not drawn again.
 */
const FileRowContent = memo(function FileRowContent({ file, ticked }: { file: ReadRecord; ticked: boolean }) {
  const t = useTranslate();
  return (
    <Tooltip content={<PathText path={file.path} />} wrap className="flex h-full min-w-0 flex-1 items-center gap-2.5 px-2">
      <span {...ownPresses} className="flex">
        <Checkbox
          tabIndex={-1}
          aria-label={t('files.checkbox-aria', { name: file.file_name })}
          checked={ticked}
          onChange={() => filesStore.getState().toggleSelected(file.path)}
        />
      </span>
      {file.error !== null && (
        <Tooltip content={t('files.read-error-detail', { detail: file.error })} wrap className="flex">
          <span role="img" aria-label={t('files.read-error')} className="block size-2 shrink-0 rounded-full bg-danger" />
        </Tooltip>
      )}
      <span className="min-w-0 flex-1">
        <span className="block truncate text-[13px] font-medium">{file.file_name}</span>
        <span className="block truncate text-[11px] text-ink-muted">{file.path}</span>
      </span>
      <span
        {...ownPresses}
        className="flex opacity-0 transition-opacity group-has-[:focus-visible]:opacity-100 group-data-[focus-visible]:opacity-100 group-data-[hovered]:opacity-100"
      >
        <Tooltip content={t('files.remove-tip')} placement="left">
          <IconButton
            aria-label={t('files.remove-aria', { name: file.file_name })}
            onPress={() => filesStore.getState().removeFile(file.path)}
          >
            <XIcon />
          </IconButton>
        </Tooltip>
      </span>
    </Tooltip>
  );
});

/** One file's item; a record object gives the same element every time, so the list can cache it. */
function fileRow(file: ReadRecord) {
  return (
    <GridListItem
      id={file.path}
      textValue={file.file_name}
      className="group mx-1.5 flex h-full cursor-default items-center rounded-lg px-1 outline-none select-none data-[focus-visible]:ring-2 data-[focus-visible]:ring-accent data-[hovered]:bg-panel-2/60 data-[selected]:bg-accent/[0.07]"
    >
      {({ isSelected }) => <FileRowContent file={file} ticked={isSelected} />}
    </GridListItem>
  );
}

/** The listed files; a row's tick decides whether a run writes that file. */
export function FileList() {
  const t = useTranslate();
  const files = filesStore((s) => s.files);
  const selectedPaths = filesStore((s) => s.selectedPaths);
  const ticked = useMemo(() => new Set(selectedPaths), [selectedPaths]);

  const onSelectionChange = (keys: Selection) => {
    const paths = keys === 'all' ? files.map((f) => f.path) : files.filter((f) => keys.has(f.path)).map((f) => f.path);
    filesStore.getState().setSelection(paths);
  };

  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    if (!isDeleteKey(event)) return;
    event.preventDefault();
    const store = filesStore.getState();
    if (store.selectedPaths.length > 0) {
      store.removeSelected();
      return;
    }
    const row = document.activeElement?.closest<HTMLElement>('[role="row"][data-key]');
    const path = row && event.currentTarget.contains(row) ? row.dataset.key : undefined;
    if (path !== undefined) store.removeFile(path);
  };

  // The scroller is a stacking context of its own (isolate). Without one, every row (each a
  // positioned stacking context) belongs to a stacking context outside the scroller, and
  // WebKit gives each its own compositing layer so that it moves with the scroll; a row that
  // is recycled for another file then keeps showing the file it showed before. With it, the
  // rows are painted into the scroller's one scrolled layer.
  return (
    <div className="flex min-h-0 flex-1 flex-col" onKeyDown={onKeyDown}>
      <Virtualizer layout={ListLayout} layoutOptions={{ rowHeight: FILE_ROW_HEIGHT, gap: 2, padding: 6 }}>
        <GridList
          aria-label={t('files.column-title')}
          selectionMode="multiple"
          selectionBehavior="toggle"
          selectedKeys={ticked}
          onSelectionChange={onSelectionChange}
          items={files}
          className="isolate min-h-0 flex-1 overflow-auto outline-none"
        >
          {fileRow}
        </GridList>
      </Virtualizer>
    </div>
  );
}

export function FileColumn() {
  return (
    <>
      <FileColumnHeader />
      <FileList />
    </>
  );
}
