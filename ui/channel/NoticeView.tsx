import { FloatingPortal } from '@floating-ui/react';
import { useEffect, useRef } from 'react';
import { useTranslation } from 'react-i18next';
import { KeyboardHold } from '../kit/controls/KeyboardHold';
import { ExternalLinkIcon, XIcon } from '../kit/icons';
import { useOpeningFocus } from '../kit/openingFocus';
import { openCallToAction } from './openCallToAction';
import { relativeTime } from './relativeTime';
import { SeverityGlyph } from './SeverityGlyph';
import type { ChannelNotification } from './types';

interface Props {
  notice: ChannelNotification;
  now: number;
  language: string;
  onClose: () => void;
}

/** One notice in full, over everything. */
export function NoticeView({ notice, now, language, onClose }: Props) {
  const { t } = useTranslation();
  const dialog = useRef<HTMLDivElement>(null);
  useOpeningFocus(dialog, true);
  // Escape is heard before anything under the view can swallow it (the tray's own Escape stops
  // the key where it lands); like the close button, it leaves the tray to close as well.
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') onClose();
    };
    window.addEventListener('keydown', onKey, true);
    return () => window.removeEventListener('keydown', onKey, true);
  }, [onClose]);
  const cta = notice.content.cta;
  return (
    <FloatingPortal>
      <div
        className="fixed inset-0 z-[10000] grid place-items-center bg-black/40 p-4"
        data-testid="notice-overlay"
        onMouseDown={(event) => {
          if (event.target === event.currentTarget) onClose();
        }}
      >
        <KeyboardHold>
          <div
            ref={dialog}
            role="dialog"
            aria-modal="true"
            aria-label={notice.content.title_vi}
            tabIndex={-1}
            className="flex max-h-[80vh] w-full max-w-[28rem] flex-col overflow-hidden rounded-xl border border-hairline bg-panel text-ink shadow-2xl outline-none"
          >
            <div className="flex items-start gap-2.5 border-b border-hairline px-4 py-3">
              <span className="mt-0.5">
                <SeverityGlyph severity={notice.severity} />
              </span>
              <h2 className="min-w-0 flex-1 text-sm font-semibold break-words [overflow-wrap:anywhere]">
                {notice.content.title_vi}
              </h2>
              <button
                type="button"
                aria-label={t('channel.tray.close', { defaultValue: 'Đóng' })}
                className="grid size-6 shrink-0 place-items-center rounded text-ink-muted hover:bg-line hover:text-ink"
                onClick={onClose}
              >
                <XIcon size={14} />
              </button>
            </div>
            <div className="flex min-h-0 flex-col gap-2 overflow-y-auto px-4 py-3">
              <span className="text-xs text-ink-muted">{relativeTime(notice.publishedAt, now, language)}</span>
              <p className="text-sm whitespace-pre-wrap break-words [overflow-wrap:anywhere]">{notice.content.body_vi_md}</p>
            </div>
            {cta && (
              <div className="flex justify-end border-t border-hairline px-4 py-2.5">
                <button
                  type="button"
                  className="inline-flex items-center gap-1 text-sm font-medium text-accent-ink hover:underline"
                  onClick={() => void openCallToAction(cta.url).catch(() => undefined)}
                >
                  {cta.label_vi}
                  <ExternalLinkIcon size={13} />
                </button>
              </div>
            )}
          </div>
        </KeyboardHold>
      </div>
    </FloatingPortal>
  );
}
