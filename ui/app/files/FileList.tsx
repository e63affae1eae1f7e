import { memo, useEffect, useLayoutEffect, useMemo, useRef, useState, type FocusEvent, type KeyboardEvent, type MouseEvent, type SyntheticEvent } from 'react';
import { useLiveControls, type RowControls } from '../../kit/controls/stillControls';
import { PathText } from '../../kit/controls/Tooltip';
import { useTranslate } from '../../kit/i18n/translate';
import { XIcon } from '../../kit/icons';
import { isDeleteKey } from '../../kit/keys';
import { focusByKey } from '../../kit/openingFocus';
import type { ReadRecord } from '../../kit/records';
import { useRestFrame } from '../../kit/useRestFrame';
import { useFixedRowWindow } from '../../kit/useRowWindow';
import { filesStore } from './filesStore';
import { movedIndex, scrollToShow, typeaheadIndex, withRange } from './gridRules';

const stop = (event: SyntheticEvent) => event.stopPropagation();
/** Presses on a row's own controls do not toggle the row. */
const ownPresses = { onPointerDown: stop, onPointerUp: stop, onClick: stop };

export const FILE_ROW_HEIGHT = 52;
const ROW_GAP = 2; // gap-0.5
const LIST_PADDING = 6; // py-1.5
/** Typed letters add up to one search while they come less than this apart. */
const TYPEAHEAD_MS = 1000;

/**
 * What a row shows; drawn again only when its file or its tick changes. Until the pointer or the
 * focus first comes to the row it is drawn with still controls: a long list mounts, and scrolls,
 * at the cost of plain elements.
 */
const FileRowContent = memo(function FileRowContent({
  file,
  ticked,
  controls: { Tooltip, Checkbox, IconButton },
}: {
  file: ReadRecord;
  ticked: boolean;
  controls: RowControls;
}) {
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
        className="flex opacity-0 transition-opacity group-hover:opacity-100 group-focus-visible:opacity-100 focus-within:opacity-100"
      >
        <Tooltip content={t('files.remove-tip')} placement="left">
          <IconButton
            aria-label={t('files.remove-aria', { name: file.file_name })}
            excludeFromTabOrder
            onPress={() => filesStore.getState().removeFile(file.path)}
          >
            <XIcon />
          </IconButton>
        </Tooltip>
      </span>
    </Tooltip>
  );
});

interface FileRowProps {
  file: ReadRecord;
  /** Its place in the list, from 1. */
  position: number;
  ticked: boolean;
  /** The row that Tab reaches in the list. */
  tabStop: boolean;
}

/** One file's row. Presses and keys are taken by the list; a row only shows its state. */
const FileRow = memo(function FileRow({ file, position, ticked, tabStop }: FileRowProps) {
  const { controls, wakeProps } = useLiveControls();
  return (
    <div
      role="row"
      aria-rowindex={position}
      aria-selected={ticked}
      aria-label={file.file_name}
      data-key={file.path}
      data-selected={ticked || undefined}
      tabIndex={tabStop ? 0 : -1}
      style={{ height: FILE_ROW_HEIGHT }}
      {...wakeProps}
      className="group mx-1.5 flex shrink-0 cursor-default items-center rounded-lg px-1 outline-none select-none hover:bg-panel-2/60 focus-visible:ring-2 focus-visible:ring-accent data-[selected]:bg-accent/[0.07]"
    >
      <div role="gridcell" aria-colindex={1} style={{ display: 'contents' }}>
        <FileRowContent file={file} ticked={ticked} controls={controls} />
      </div>
    </div>
  );
});

/**
 * A drawn row's key. While the list scrolls, the row that leaves the window and the row that
 * enters it share a key, so the row is drawn again with the other file instead of being built
 * anew.
 */
const rowKey = (index: number, drawn: number) => `slot:${index % Math.max(1, drawn)}`;

const rowTop = (index: number) => LIST_PADDING + index * (FILE_ROW_HEIGHT + ROW_GAP);

/** The row element of a list's event, with its place; nothing for an event outside every row. */
function rowOf(target: EventTarget, list: HTMLElement): { row: HTMLElement; index: number } | null {
  const row = target instanceof Element ? target.closest<HTMLElement>('[role="row"][aria-rowindex]') : null;
  if (!row || !list.contains(row)) return null;
  return { row, index: Number(row.getAttribute('aria-rowindex')) - 1 };
}

/**
 * The listed files; a row's tick decides whether a run writes that file. Only the rows in view,
 * and a few around them, are drawn: a change of a long list (every batch of a folder being read)
 * draws the rows whose file or tick changed, not the list.
 */
export function FileList() {
  const t = useTranslate();
  const files = filesStore((s) => s.files);
  const selectedPaths = filesStore((s) => s.selectedPaths);
  const ticked = useMemo(() => new Set(selectedPaths), [selectedPaths]);
  const paths = useMemo(() => files.map((f) => f.path), [files]);
  // The rows beyond the view come a frame after the list first appears.
  const [margin, setMargin] = useState(false);
  useEffect(() => {
    const frame = requestAnimationFrame(() => setMargin(true));
    return () => cancelAnimationFrame(frame);
  }, []);
  const { listRef, view, onScroll } = useFixedRowWindow<HTMLDivElement>(paths.length, {
    rowHeight: FILE_ROW_HEIGHT,
    gap: ROW_GAP,
    overscan: margin ? 8 : 0,
    // Until the list is laid out. Its first frame may leave the bottom of a tall list empty;
    // the rows there come with the list's size a frame later, as the columns still appear.
    viewport: 600,
  });
  const restFrame = useRestFrame();
  // The focused row, and the row a Shift press ticks from; both by path, so that they stay
  // with their file while the list changes.
  const [focusedPath, setFocusedPath] = useState<string | null>(null);
  const anchor = useRef<string | null>(null);
  const typed = useRef({ text: '', at: 0 });
  const focusAfterRender = useRef(false);

  const indexOf = (path: string | null) => (path === null ? -1 : paths.indexOf(path));
  const focusedIndex = indexOf(focusedPath);
  const tabIndex = focusedIndex >= 0 ? focusedIndex : 0;

  // A focused row that now shows another file hands the focus to the list, which goes on from
  // the focused file.
  useLayoutEffect(() => {
    const list = listRef.current;
    const active = document.activeElement;
    if (!list || !(active instanceof HTMLElement) || !list.contains(active)) return;
    const row = active.closest<HTMLElement>('[role="row"]');
    if (row && row.dataset.key !== focusedPath) list.focus({ preventScroll: true });
  });

  // A row moved to by keyboard takes the focus once it is drawn.
  useEffect(() => {
    if (!focusAfterRender.current || focusedPath === null) return;
    const row = listRef.current?.querySelector<HTMLElement>(`[role="row"][aria-rowindex="${focusedIndex + 1}"]`);
    if (!row) return;
    focusAfterRender.current = false;
    if (document.activeElement !== row) focusByKey(row);
  });

  const moveTo = (index: number) => {
    const list = listRef.current;
    const path = paths[index];
    if (!list || path === undefined) return;
    list.scrollTop = scrollToShow(list.scrollTop, list.clientHeight, rowTop(index) - LIST_PADDING, FILE_ROW_HEIGHT + 2 * LIST_PADDING);
    focusAfterRender.current = true;
    setFocusedPath(path);
  };

  const tickRange = (to: number) => {
    const from = indexOf(anchor.current);
    filesStore.getState().setSelection(withRange(paths, filesStore.getState().selectedPaths, from >= 0 ? from : to, to));
  };

  const onClick = (event: MouseEvent<HTMLDivElement>) => {
    const hit = rowOf(event.target, event.currentTarget);
    if (!hit) return;
    const path = paths[hit.index];
    if (path === undefined) return;
    // The row takes the focus, not the tooltip's wrapper inside it.
    hit.row.focus({ preventScroll: true });
    setFocusedPath(path);
    if (event.shiftKey && anchor.current !== null) tickRange(hit.index);
    else {
      filesStore.getState().toggleSelected(path);
      anchor.current = path;
    }
  };

  const onFocus = (event: FocusEvent<HTMLDivElement>) => {
    const hit = rowOf(event.target, event.currentTarget);
    if (hit && paths[hit.index] !== undefined) setFocusedPath(paths[hit.index]!);
  };

  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    const store = filesStore.getState();
    if (isDeleteKey(event)) {
      event.preventDefault();
      if (store.selectedPaths.length > 0) {
        store.removeSelected();
        return;
      }
      const hit = document.activeElement ? rowOf(document.activeElement, event.currentTarget) : null;
      const path = hit ? paths[hit.index] : undefined;
      if (path !== undefined) store.removeFile(path);
      return;
    }
    const hit = rowOf(event.target, event.currentTarget);
    // Keys pressed on a row's own control are the control's, but for moving back to the row.
    const control = event.target instanceof Element ? event.target.closest('input, button') : null;
    if (hit && control && hit.row.contains(control)) {
      if (event.key === 'ArrowLeft' || event.key === 'Escape') {
        event.preventDefault();
        hit.row.focus();
      }
      return;
    }
    const from = hit ? hit.index : Math.max(0, focusedIndex);
    const list = event.currentTarget;
    const page = Math.max(1, Math.floor(list.clientHeight / (FILE_ROW_HEIGHT + ROW_GAP)));
    const to = movedIndex(event.key, from, paths.length, page);
    if (to !== null) {
      event.preventDefault();
      if (event.shiftKey) {
        if (anchor.current === null) anchor.current = paths[from] ?? null;
        tickRange(to);
      }
      moveTo(to);
      return;
    }
    const mod = event.ctrlKey || event.metaKey;
    // A space while letters are being typed belongs to the typed name.
    const typing = typed.current.text !== '' && event.timeStamp - typed.current.at < TYPEAHEAD_MS;
    if (event.key === ' ' && !mod && !typing) {
      event.preventDefault();
      const path = paths[from];
      if (path === undefined) return;
      if (event.shiftKey && anchor.current !== null) tickRange(from);
      else {
        store.toggleSelected(path);
        anchor.current = path;
      }
    } else if (mod && event.key.toLowerCase() === 'a') {
      event.preventDefault();
      store.setSelection(paths);
    } else if (event.key === 'Escape') {
      if (store.selectedPaths.length === 0) return;
      event.preventDefault();
      store.setSelection([]);
    } else if (event.key === 'ArrowRight' && hit) {
      const first = hit.row.querySelector<HTMLElement>('input, button');
      if (first) {
        event.preventDefault();
        first.focus();
      }
    } else if (event.key.length === 1 && !mod && !event.altKey) {
      const now = event.timeStamp;
      const text = (typing ? typed.current.text : '') + event.key;
      typed.current = { text, at: now };
      const found = typeaheadIndex(
        files.map((f) => f.file_name),
        text.length > 1 ? from : from + 1,
        text,
      );
      if (found >= 0) {
        event.preventDefault();
        moveTo(found);
      }
    }
  };

  // The scroller is a stacking context of its own (isolate). Without one, every row belongs to
  // a stacking context outside the scroller, and WebKit may give rows layers of their own that
  // do not move with the scroll; with it, the rows are painted into the scroller's one layer.
  return (
    <div className="flex min-h-0 flex-1 flex-col">
      {restFrame.composited && (
        <div ref={restFrame.layerRef} aria-hidden className="pointer-events-none absolute size-px opacity-0 will-change-transform" />
      )}
      <div
        ref={listRef}
        role="grid"
        aria-label={t('files.column-title')}
        aria-multiselectable
        aria-rowcount={files.length}
        tabIndex={tabIndex >= view.start && tabIndex < view.end ? -1 : 0}
        onScroll={(event) => {
          onScroll(event);
          restFrame.stir();
        }}
        onMouseOver={restFrame.stir}
        onMouseOut={restFrame.stir}
        onTransitionEnd={restFrame.stir}
        onClick={onClick}
        onFocus={onFocus}
        onKeyDown={onKeyDown}
        className="isolate min-h-0 flex-1 overflow-auto outline-none"
      >
        <div
          role="presentation"
          className="flex flex-col gap-0.5"
          style={{ paddingTop: LIST_PADDING + view.before, paddingBottom: LIST_PADDING + view.after }}
        >
          {files.slice(view.start, view.end).map((file, i) => (
            <FileRow
              key={rowKey(view.start + i, view.end - view.start)}
              file={file}
              position={view.start + i + 1}
              ticked={ticked.has(file.path)}
              tabStop={view.start + i === tabIndex}
            />
          ))}
        </div>
      </div>
    </div>
  );
}
