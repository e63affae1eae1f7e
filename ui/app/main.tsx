import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { initI18next } from '../kit/i18n/i18next';
import { syncNativeTheme } from '../kit/theme/themeMode';
import { AppLayout } from './layout/AppLayout';
import '../kit/theme/theme.css';

declare global {
  interface Window {
    __splashFinish?: () => void;
  }
}

initI18next();
syncNativeTheme();

const rootElement = document.getElementById('root');
if (!rootElement) throw new Error('the page has no #root element');

createRoot(rootElement).render(
  <StrictMode>
    <AppLayout />
  </StrictMode>,
);

// Two frames: the first commits the app, the second has painted it; then the splash may go.
requestAnimationFrame(() => {
  requestAnimationFrame(() => {
    window.__splashFinish?.();
  });
});
