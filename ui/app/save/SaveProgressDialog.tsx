import { memo, useMemo, type KeyboardEvent, type SyntheticEvent } from 'react';
import { create } from 'zustand';
import { revealInFolder } from '../../kit/bridge';
import { Badge } from '../../kit/controls/Badge';
import { Button, IconButton } from '../../kit/controls/Button';
import { Modal } from '../../kit/controls/Modal';
import { ProgressBar } from '../../kit/controls/ProgressBar';
import { Tooltip } from '../../kit/controls/Tooltip';
import type { DictKey } from '../../kit/i18n/dictionary';
import { useTranslate } from '../../kit/i18n/translate';
import { FolderIcon } from '../../kit/icons';
import type { FallbackLevel, WriteStatus } from '../../kit/records';
import { editorStore } from '../form';
import { baseName, saveCounts, type SaveCounts } from './saveRules';
import { useRowWindow } from '../../kit/useRowWindow';

export type SaveFilter = 'all' | 'issues';

/** The rows filter of the results; it lasts while the page lives, whatever closes the dialog. */
export const saveFilterStore = create<{ filter: SaveFilter; setFilter: (filter: SaveFilter) => void }>()((set) => ({
  filter: 'all',
  setFilter: (filter) => set({ filter }),
}));

interface Row {
  path: string;
  status: WriteStatus;
  fallback_level: FallbackLevel;
  error?: string | null;
  sidecar_path?: string | null;
  final_path?: string | null;
}

export function StatusPill({ status, level }: { status: WriteStatus; level: FallbackLevel }) {
  const t = useTranslate();
  if (status === 'Ok') return <Badge variant="success">{t('save.pill-ok')}</Badge>;
  if (status === 'Failed') return <Badge variant="danger">{t('save.pill-fail-short')}</Badge>;
  return <Badge variant="warn">{t(level === 'L3' ? 'save.pill-sidecar' : 'save.pill-fallback')}</Badge>;
}

const stop = (event: SyntheticEvent) => event.stopPropagation();

const ROW_LOOK = 'flex w-full items-start gap-2.5 rounded-lg px-2 py-1.5 text-left';

// A row's item: its place in the whole list changes as payloads are appended, so it is drawn
// again then; what it shows is drawn again only when its own payload changes.
function SaveResultRow({
  row,
  id,
  position,
  count,
  done,
}: {
  row: Row;
  id: string;
  position: number;
  count: number;
  done: boolean;
}) {
  return (
    <li
      className={done ? undefined : ROW_LOOK}
      data-row-id={id}
      data-status={row.status}
      aria-posinset={position}
      aria-setsize={count}
    >
      <SaveResultContent row={row} done={done} />
    </li>
  );
}

const SaveResultContent = memo(function SaveResultContent({ row, done }: { row: Row; done: boolean }) {
  const t = useTranslate();
  const body = (
    <>
      <StatusPill status={row.status} level={row.fallback_level} />
      <span className="flex min-w-0 flex-1 flex-col">
        <Tooltip content={row.path} wrap className="block min-w-0">
          <span className="block truncate text-[13px] font-medium">{baseName(row.path)}</span>
        </Tooltip>
        {row.error && <span className="text-xs break-words text-danger-ink">{row.error}</span>}
        {row.sidecar_path && (
          <span className="text-xs text-ink-muted">{t('save.sidecar', { name: baseName(row.sidecar_path) })}</span>
        )}
      </span>
    </>
  );
  if (!done) return body;
  const onKeyDown = (event: KeyboardEvent) => {
    if (event.key === 'Enter' || event.key === ' ') {
      event.preventDefault();
      closeWhenDone();
    }
  };
  // The row answers a click anywhere outside its folder button; its main part is the control a
  // key or a screen reader presses, with the folder button beside it rather than inside it.
  return (
    <div
      onClick={closeWhenDone}
      className={`${ROW_LOOK} cursor-pointer hover:bg-panel-2/60 has-[[data-row-close]:focus-visible]:ring-2 has-[[data-row-close]:focus-visible]:ring-accent`}
    >
      <div role="button" tabIndex={0} data-row-close onKeyDown={onKeyDown} className="flex min-w-0 flex-1 items-start gap-2.5 outline-none">
        {body}
      </div>
      {row.status !== 'Failed' && (
        <span onClick={stop} onKeyDown={stop} onPointerDown={stop} className="flex shrink-0">
          <Tooltip content={t('save.open-folder')} placement="left">
            <IconButton
              aria-label={t('save.open-folder')}
              onPress={() => void revealInFolder(row.final_path ?? row.path).catch(() => {})}
            >
              <FolderIcon />
            </IconButton>
          </Tooltip>
        </span>
      )}
    </div>
  );
});

function titleKey(done: boolean, counts: Pick<SaveCounts, 'warnings' | 'failures'>): DictKey {
  if (!done) return 'save.title-saving';
  if (counts.failures > 0) return 'save.title-error';
  if (counts.warnings > 0) return 'save.title-warn';
  return 'save.title-success';
}

/** The dialog's title: it changes only when the save ends, so the frame is not drawn per file. */
function useTitleKey(): DictKey {
  return editorStore((s) => titleKey(s.saveState === 'done', saveCounts(s.saveState === 'done', s.saveResults, [])));
}

// Closing is for a finished save only: Escape and the buttons do nothing while it runs.
function closeWhenDone() {
  const editor = editorStore.getState();
  if (editor.saveState === 'done') editor.dismissSaveDialog();
}

/** Counts, pills, filter and rows; drawn again on every payload, apart from the dialog's frame. */
function SaveProgressBody() {
  const t = useTranslate();
  const saveState = editorStore((s) => s.saveState);
  const progress = editorStore((s) => s.saveProgress);
  const results = editorStore((s) => s.saveResults);
  const { filter, setFilter } = saveFilterStore();

  const done = saveState === 'done';
  const counts = saveCounts(done, results, progress);
  const issues = counts.warnings > 0 || counts.failures > 0;
  const rows: readonly Row[] = done && results.length > 0 ? results : progress;
  const shown = useMemo(() => {
    const keyed = rows.map((row, i) => keyedRow(row, i));
    return filter === 'issues' ? keyed.filter(({ row }) => row.status !== 'Ok') : keyed;
  }, [rows, filter]);

  return (
    <div className="flex flex-col gap-3">
      {!done && (
        <ProgressBar
          size="md"
          value={counts.percent}
          indeterminate={counts.total === 0 || progress.length === 0}
          aria-label={t('save.title-saving')}
        />
      )}
      <div className="flex flex-wrap items-center gap-2 text-sm">
        <span className="text-ink-muted">
          {done
            ? t('save.progress-done', { total: counts.total })
            : t('save.progress-saving', { n: counts.processed, total: counts.total })}
        </span>
        {(counts.ok > 0 || done) && (
          <Badge variant="success" tabular>
            {`${counts.ok} OK`}
          </Badge>
        )}
        {counts.warnings > 0 && (
          <Badge variant="warn" tabular>
            {t('save.pill-warn', { n: counts.warnings })}
          </Badge>
        )}
        {counts.failures > 0 && (
          <Badge variant="danger" tabular>
            {t('save.pill-fail', { n: counts.failures })}
          </Badge>
        )}
        {done && issues && (
          <span className="ml-auto flex gap-1">
            <Button variant={filter === 'all' ? 'outline' : 'ghost'} onPress={() => setFilter('all')}>
              {t('save.filter-all')}
            </Button>
            <Button variant={filter === 'issues' ? 'outline' : 'ghost'} onPress={() => setFilter('issues')}>
              {t('save.filter-issues')}
            </Button>
          </span>
        )}
      </div>
      {done && filter === 'issues' && shown.length === 0 ? (
        <p className="text-sm text-ink-muted">{t('save.no-issues')}</p>
      ) : (
        shown.length > 0 && <SaveRowList label={t(titleKey(done, counts))} shown={shown} done={done} />
      )}
      {done && !issues && <p className="text-xs text-ink-muted">{t('save.success-hint')}</p>}
    </div>
  );
}

// A save of thousands of files lists thousands of rows: only those in view, and a few around
// them, are drawn, so a frame costs the same for the hundredth row as for the thousandth.
const ROW_ESTIMATE = 32;
const ROW_GAP = 2; // gap-0.5
const LIST_HEIGHT = 384; // max-h-[24rem]

function SaveRowList({ label, shown, done }: { label: string; shown: readonly { row: Row; id: string }[]; done: boolean }) {
  // A row is drawn differently once the save is done: its height is measured again then.
  const ids = useMemo(() => shown.map(({ id }) => `${done ? 'result' : 'progress'}|${id}`), [shown, done]);
  const { listRef, view, onScroll } = useRowWindow<HTMLDivElement>(ids, {
    estimate: ROW_ESTIMATE,
    gap: ROW_GAP,
    overscan: 8,
    viewport: LIST_HEIGHT,
  });
  // The space of the rows not drawn pads the list inside its scrolled box, which keeps its height.
  return (
    <div ref={listRef} onScroll={onScroll} className="max-h-[24rem] overflow-y-auto">
      <ul
        aria-label={label}
        className="flex flex-col gap-0.5"
        style={{ paddingTop: view.before, paddingBottom: view.after }}
      >
        {shown.slice(view.start, view.end).map(({ row, id }, i) => (
          <SaveResultRow
            key={id}
            row={row}
            id={ids[view.start + i] ?? id}
            position={view.start + i + 1}
            count={shown.length}
            done={done}
          />
        ))}
      </ul>
    </div>
  );
}

// One item per row object for as long as it lives, so the list's items keep their identity
// while payloads are appended.
const keyedRows = new WeakMap<Row, { row: Row; id: string }>();
function keyedRow(row: Row, index: number): { row: Row; id: string } {
  let item = keyedRows.get(row);
  if (!item) {
    item = { row, id: `${index}::${row.path}` };
    keyedRows.set(row, item);
  }
  return item;
}

/** Progress of the running save, then its results; it cannot be closed while the save runs. */
export function SaveProgressDialog() {
  const t = useTranslate();
  const saveState = editorStore((s) => s.saveState);
  const title = useTitleKey();
  const done = saveState === 'done';
  return (
    <Modal
      open={saveState !== 'idle'}
      onClose={closeWhenDone}
      size="md"
      title={t(title)}
      showCloseButton={done}
      closeLabel={t('save.btn-close')}
      footer={
        done ? (
          <Button variant="primary" onPress={closeWhenDone}>
            {t('save.btn-close')}
          </Button>
        ) : undefined
      }
    >
      <SaveProgressBody />
    </Modal>
  );
}
