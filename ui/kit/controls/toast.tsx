import { Toast, toast as heroToast } from '@heroui/react';
import { useEffect, type ComponentProps, type ReactNode } from 'react';

export interface ToastOptions {
  /** With a title the message becomes the description under it. */
  title?: string;
  /** Milliseconds before the toast closes by itself; 4,000 when not given. */
  duration?: number;
  action?: { label: string; onClick: () => void };
}

export const TOAST_DURATION_MS = 4000;

type Show = (message: string, options?: ToastOptions) => string;

function shower(show: typeof heroToast.info): Show {
  return (message, options = {}) =>
    show(options.title ?? message, {
      description: options.title === undefined ? undefined : message,
      timeout: options.duration ?? TOAST_DURATION_MS,
      actionProps: options.action ? { children: options.action.label, onPress: options.action.onClick } : undefined,
    });
}

export const toast = {
  info: shower(heroToast.info),
  success: shower(heroToast.success),
  warn: shower(heroToast.warning),
  error: shower(heroToast.danger),
};

export interface ToastProviderProps {
  placement?: ComponentProps<typeof Toast.Provider>['placement'];
  children?: ReactNode;
}

/**
 * Keeps a toast that is hidden from assistive technology out of the tab order too. The kit hides
 * a closing toast (aria-hidden) while it fades out, yet leaves the frontmost one a tab stop until
 * it is gone: for that moment a key could focus what a screen reader is told is not there.
 */
export function unfocusHiddenToasts(root: Node): () => void {
  const observer = new MutationObserver((changes) => {
    for (const change of changes) {
      const element = change.target as HTMLElement;
      if (element.getAttribute('data-slot') === 'toast' && element.getAttribute('aria-hidden') === 'true') element.tabIndex = -1;
    }
  });
  observer.observe(root, { subtree: true, attributes: true, attributeFilter: ['aria-hidden'] });
  return () => observer.disconnect();
}

/** The children, then the region where toasts appear. */
export function ToastProvider({ placement = 'bottom end', children }: ToastProviderProps) {
  useEffect(() => unfocusHiddenToasts(document.body), []);
  return (
    <>
      {children}
      <Toast.Provider placement={placement} />
    </>
  );
}
