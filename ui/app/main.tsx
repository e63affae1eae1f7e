import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { takeAppStyles } from '../kit/appStyles';
import { ToastProvider } from '../kit/controls/toast';
import { initI18next } from '../kit/i18n/i18next';
import { followPageLanguage } from '../kit/i18n/pageLanguage';
import { syncNativeTheme } from '../kit/theme/themeMode';
import { updateManager } from '../kit/update/updateManager';
import { watchWindowActivity } from '../kit/windowActivity';
import { AppLayout } from './layout/AppLayout';
import { ErrorBoundary } from './layout/ErrorBoundary';
import '../kit/theme/theme.css';
import '../kit/controls/controls.css';

declare global {
  interface Window {
    __splashFinish?: () => void;
  }
}

performance.mark('korvel:bundle');
initI18next();
updateManager.bootstrap();
followPageLanguage();
syncNativeTheme();
watchWindowActivity();

const rootElement = document.getElementById('root');
if (!rootElement) throw new Error('the page has no #root element');

// The app renders once its stylesheet applies (the splash covers the page until then).
void takeAppStyles().then(() => {
  createRoot(rootElement).render(
    <StrictMode>
      <ErrorBoundary>
        <ToastProvider placement="bottom">
          <AppLayout />
        </ToastProvider>
      </ErrorBoundary>
    </StrictMode>,
  );

  // Two frames: the first commits the app, the second has painted it; then the splash may go.
  requestAnimationFrame(() => {
    requestAnimationFrame(() => {
      performance.mark('korvel:app-painted');
      window.__splashFinish?.();
    });
  });
});
