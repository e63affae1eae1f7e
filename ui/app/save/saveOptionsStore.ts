import { create } from 'zustand';
import { persist } from 'zustand/middleware';
import { persistedStorage } from '../../kit/persist';
import type { OutputMode } from '../../kit/records';
import type { RenameMode, SlugCase } from './slug';

export const SAVE_OPTIONS_STORAGE_KEY = 'korvel-save-options-v1';
export const DEFAULT_COPY_SUFFIX = '-edited';
export const COPY_SUFFIX_MAX = 32;

export type OutputKind = 'overwrite' | 'copy';

export interface SaveOptions {
  output: OutputKind;
  /** Appended to a copy's name before its extension. */
  copySuffix: string;
  rename: RenameMode;
  slugCase: SlugCase;
}

export interface SaveOptionsState extends SaveOptions {
  setOutput: (output: OutputKind) => void;
  setCopySuffix: (suffix: string) => void;
  setRename: (rename: RenameMode) => void;
  setSlugCase: (slugCase: SlugCase) => void;
  reset: () => void;
}

export const defaultSaveOptions: SaveOptions = {
  output: 'overwrite',
  copySuffix: DEFAULT_COPY_SUFFIX,
  rename: 'none',
  slugCase: 'lower',
};

/** The output of every edit: a copy with the suffix ("-edited" when it is empty), or in place. */
export function outputMode({ output, copySuffix }: Pick<SaveOptions, 'output' | 'copySuffix'>): OutputMode {
  return output === 'copy' ? { kind: 'copy', suffix: copySuffix === '' ? DEFAULT_COPY_SUFFIX : copySuffix } : { kind: 'overwrite' };
}

const choices = {
  output: ['overwrite', 'copy'],
  rename: ['none', 'fromName', 'fromTitle'],
  slugCase: ['lower', 'title', 'sentence', 'upper'],
} as const;

function knownOptions(stored: unknown): Partial<SaveOptions> {
  if (typeof stored !== 'object' || stored === null) return {};
  const pick = <K extends keyof typeof choices>(key: K): SaveOptions[K] | undefined => {
    const value: unknown = Reflect.get(stored, key);
    return (choices[key] as readonly unknown[]).includes(value) ? (value as SaveOptions[K]) : undefined;
  };
  const known: Partial<SaveOptions> = {};
  const output = pick('output');
  const rename = pick('rename');
  const slugCase = pick('slugCase');
  const copySuffix: unknown = Reflect.get(stored, 'copySuffix');
  if (output) known.output = output;
  if (rename) known.rename = rename;
  if (slugCase) known.slugCase = slugCase;
  if (typeof copySuffix === 'string') known.copySuffix = copySuffix;
  return known;
}

export function createSaveOptionsStore() {
  return create<SaveOptionsState>()(
    persist(
      (set) => ({
        ...defaultSaveOptions,
        setOutput: (output) => set({ output }),
        setCopySuffix: (copySuffix) => set({ copySuffix }),
        setRename: (rename) => set({ rename }),
        setSlugCase: (slugCase) => set({ slugCase }),
        reset: () => set(defaultSaveOptions),
      }),
      {
        name: SAVE_OPTIONS_STORAGE_KEY,
        version: 0,
        storage: persistedStorage,
        partialize: ({ output, copySuffix, rename, slugCase }) => ({ output, copySuffix, rename, slugCase }),
        // A stored value the program does not know leaves that option at its default.
        merge: (stored, current) => ({ ...current, ...knownOptions(stored) }),
      },
    ),
  );
}

export const saveOptionsStore = createSaveOptionsStore();
