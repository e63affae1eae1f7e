// A page with the save dialogs over the real stores, for browser tests: the list is loaded through
// the (fake) native side, a value is put into fields the way a group run does, and the save runs.
import { StrictMode, useState } from 'react';
import { createRoot } from 'react-dom/client';
import { filesStore } from '../../app/files/filesStore';
import { editorStore } from '../../app/form/editorStore';
import { saveForm } from '../../app/save/saveFlow';
import { SaveOptionsModal } from '../../app/save/SaveOptionsModal';
import { SaveProgressDialog } from '../../app/save/SaveProgressDialog';
import { ToastProvider } from '../../kit/controls/toast';
import { initI18next } from '../../kit/i18n/i18next';
import type { FieldName } from '../../kit/records';
import { applyTheme, readThemeMode } from '../../kit/theme/themeMode';
import '../../kit/theme/theme.css';
import '../../kit/controls/controls.css';

declare global {
  interface Window {
    __fixture: {
      addFiles: (paths: string[]) => Promise<void>;
      /** Loads the ticked files, gives the fields the value and saves, as a group run does. */
      run: (fields: FieldName[], value: string | number) => Promise<unknown>;
      state: () => { files: { path: string; title: string | null }[]; ticked: string[]; saveState: string };
    };
  }
}

let pendingRun: { fields: FieldName[]; value: string | number } = { fields: [], value: '' };

function run() {
  const { files, selectedPaths } = filesStore.getState();
  const editor = editorStore.getState();
  editor.loadFromSelection(files.filter((f) => selectedPaths.includes(f.path)));
  editor.broadcastToFields(pendingRun.fields, pendingRun.value);
  return saveForm();
}

window.__fixture = {
  addFiles: (paths) => filesStore.getState().addFiles(paths),
  run: (fields, value) => {
    pendingRun = { fields, value };
    return run();
  },
  state: () => ({
    files: filesStore.getState().files.map((f) => ({ path: f.path, title: f.title })),
    ticked: [...filesStore.getState().selectedPaths],
    saveState: editorStore.getState().saveState,
  }),
};

function Fixture() {
  const [open, setOpen] = useState(false);
  const [fields, setFields] = useState('title');
  const [value, setValue] = useState('');
  return (
    <div className="flex h-full flex-col gap-2 bg-app p-4 text-ink">
      <input aria-label="fields" value={fields} onChange={(e) => setFields(e.target.value)} />
      <input aria-label="value" value={value} onChange={(e) => setValue(e.target.value)} />
      <button type="button" onClick={() => setOpen(true)}>
        open save options
      </button>
      <SaveOptionsModal
        open={open}
        onClose={() => setOpen(false)}
        canApply
        applyLabel="Apply"
        onApply={() => {
          setOpen(false);
          pendingRun = { fields: fields.split(',') as FieldName[], value };
          void run();
        }}
      />
      <SaveProgressDialog />
    </div>
  );
}

initI18next();
applyTheme(readThemeMode());
createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <ToastProvider placement="bottom">
      <Fixture />
    </ToastProvider>
  </StrictMode>,
);
