import { create } from 'zustand';
import { onScanProgress, readMetadata, scanFolder, trustPaths, type Unlisten } from '../../kit/bridge';
import { errorText } from '../../kit/errorText';
import type { ReadRecord, ScanProgress } from '../../kit/records';
import { frameBatch } from '../../kit/frameBatch';
import { batchesForFrame } from './loadRules';
import { readInBatches } from './readInBatches';

export interface LoadState {
  phase: 'scanning' | 'reading';
  /** The last scan progress received. */
  progress: ScanProgress | null;
  totalFound: number;
}

export interface FilesState {
  /** The listed files, in the order they were added; a file is known by its path text. */
  files: readonly ReadRecord[];
  /** The ticked files. */
  selectedPaths: readonly string[];
  /** Set exactly while a load runs. */
  scanState: LoadState | null;
  /** The text of the last failed load, cleared when the next load starts. */
  lastError: string | null;

  addFiles: (paths: readonly string[]) => Promise<void>;
  addFolder: (root: string, recursive: boolean) => Promise<void>;
  removeFile: (path: string) => void;
  removeSelected: () => void;
  setSelection: (paths: readonly string[]) => void;
  toggleSelected: (path: string) => void;
  toggleAllSelected: () => void;
  replaceFile: (record: ReadRecord) => void;
  /**
   * Records read again, in one change: each replaces the entry of its path, or, for a file renamed
   * on disk (new path → old path in renamedFrom), the old entry's place and its tick.
   */
  replaceFiles: (records: readonly ReadRecord[], renamedFrom?: ReadonlyMap<string, string>) => void;
}

/**
 * How many listed files are ticked. Several parts of the window show it and each asks on every
 * change of the store (every batch of a folder being read), so the count of one list and one
 * selection is made once.
 */
export const tickedCount = (() => {
  let files: readonly ReadRecord[] | null = null;
  let selectedPaths: readonly string[] | null = null;
  let count = 0;
  return (state: Pick<FilesState, 'files' | 'selectedPaths'>): number => {
    if (state.files !== files || state.selectedPaths !== selectedPaths) {
      files = state.files;
      selectedPaths = state.selectedPaths;
      const ticked = new Set(selectedPaths);
      count = 0;
      for (const file of files) if (ticked.has(file.path)) count++;
    }
    return count;
  };
})();

/** The paths not listed yet, in the given order, each once. */
function unlisted(files: readonly ReadRecord[], paths: readonly string[]): string[] {
  const seen = new Set(files.map((f) => f.path));
  const fresh: string[] = [];
  for (const path of paths) {
    if (seen.has(path)) continue;
    seen.add(path);
    fresh.push(path);
  }
  return fresh;
}

export const filesStore = create<FilesState>()((set, get) => {
  /** New records join the end of the list, ticked; the paths that joined are added to `joined`. */
  const append = (records: readonly ReadRecord[], joined: Set<string>) =>
    set((state) => {
      // A path stays one entry of the list, whatever the answer holds.
      const seen = new Set(state.files.map((f) => f.path));
      const fresh: ReadRecord[] = [];
      for (const record of records) {
        if (seen.has(record.path)) continue;
        seen.add(record.path);
        joined.add(record.path);
        fresh.push(record);
      }
      if (fresh.length === 0) return state;
      return {
        files: [...state.files, ...fresh],
        selectedPaths: [...state.selectedPaths, ...fresh.map((r) => r.path)],
      };
    });

  /**
   * Reads the paths and lists their records as they come, so a long list shows and answers while
   * the rest is read. The list takes in what has arrived once per drawn frame, at most
   * batchesForFrame read calls' worth (none while the columns appear): each record costs the
   * frame that takes it in, so when drawing is slow the records of several calls join in one
   * change, and no change is so big that its frame keeps the window from answering. The load
   * ends once every record is listed. A rejected read takes the load's records out again: the
   * list is as it was before the load.
   */
  const readAndAppend = async (paths: readonly string[]) => {
    const joined = new Set<string>();
    const intoEmptyList = get().files.length === 0;
    let change = 0;
    const arrived = frameBatch<readonly ReadRecord[]>(
      (batches) => {
        append(batches.flat(), joined);
        performance.mark(`korvel:load:listed ${++change}`);
      },
      { most: (frame) => batchesForFrame(frame, intoEmptyList) },
    );
    try {
      await readInBatches(paths, readMetadata, (records) => arrived.push(records));
      await arrived.drained();
      set({ scanState: null });
    } catch (error) {
      arrived.cancel();
      set((state) => ({
        files: state.files.filter((f) => !joined.has(f.path)),
        selectedPaths: state.selectedPaths.filter((p) => !joined.has(p)),
        lastError: errorText(error),
        scanState: null,
      }));
    }
  };

  const fail = (error: unknown) => set({ lastError: errorText(error), scanState: null });

  /** A new load's marks replace the last one's. */
  const markLoadStart = () => {
    for (const mark of performance.getEntriesByType('mark'))
      if (mark.name.startsWith('korvel:load:')) performance.clearMarks(mark.name);
    performance.mark('korvel:load:start');
  };

  return {
    files: [],
    selectedPaths: [],
    scanState: null,
    lastError: null,

    addFiles: async (paths) => {
      if (get().scanState || paths.length === 0) return;
      const fresh = unlisted(get().files, paths);
      if (fresh.length === 0) return;
      markLoadStart();
      set({ scanState: { phase: 'reading', progress: null, totalFound: fresh.length }, lastError: null });
      try {
        await trustPaths(fresh);
      } catch (error) {
        fail(error);
        return;
      }
      await readAndAppend(fresh);
    },

    addFolder: async (root, recursive) => {
      if (get().scanState) return;
      markLoadStart();
      set({ scanState: { phase: 'scanning', progress: null, totalFound: 0 }, lastError: null });
      let unlisten: Unlisten | undefined;
      // A fast scan sends its progress many times a frame: the banner shows the last of each frame.
      const progressed = frameBatch<ScanProgress>((all) => {
        const load = get().scanState;
        const progress = all[all.length - 1]!;
        if (load) set({ scanState: { ...load, progress, totalFound: progress.count } });
      });
      try {
        try {
          unlisten = await onScanProgress((progress) => progressed.push(progress));
        } catch {
          // Without progress events the scan still runs; the banner just shows no count.
        }
        const result = await scanFolder(root, recursive);
        progressed.flush();
        performance.mark('korvel:load:scanned');
        const load = get().scanState;
        if (load) set({ scanState: { ...load, phase: 'reading', totalFound: result.total } });
        const fresh = unlisted(get().files, result.files);
        if (fresh.length === 0) {
          set({ scanState: null });
          return;
        }
        await readAndAppend(fresh);
      } catch (error) {
        fail(error);
      } finally {
        unlisten?.();
        progressed.cancel();
      }
    },

    removeFile: (path) =>
      set((state) => ({
        files: state.files.filter((f) => f.path !== path),
        selectedPaths: state.selectedPaths.filter((p) => p !== path),
      })),

    removeSelected: () => {
      const ticked = new Set(get().selectedPaths);
      if (ticked.size === 0) return;
      set((state) => ({ files: state.files.filter((f) => !ticked.has(f.path)), selectedPaths: [] }));
    },

    setSelection: (paths) => set({ selectedPaths: [...paths] }),

    toggleSelected: (path) =>
      set((state) => ({
        selectedPaths: state.selectedPaths.includes(path)
          ? state.selectedPaths.filter((p) => p !== path)
          : [...state.selectedPaths, path],
      })),

    toggleAllSelected: () =>
      set((state) => {
        const ticked = new Set(state.selectedPaths);
        const all = state.files.length > 0 && state.files.every((f) => ticked.has(f.path));
        return { selectedPaths: all ? [] : state.files.map((f) => f.path) };
      }),

    replaceFile: (record) =>
      set((state) => ({ files: state.files.map((f) => (f.path === record.path ? record : f)) })),

    replaceFiles: (records, renamedFrom = new Map()) =>
      set((state) => {
        const byOldPath = new Map(records.map((record) => [renamedFrom.get(record.path) ?? record.path, record]));
        return {
          files: state.files.map((f) => byOldPath.get(f.path) ?? f),
          selectedPaths: state.selectedPaths.map((p) => byOldPath.get(p)?.path ?? p),
        };
      }),
  };
});
