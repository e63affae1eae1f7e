import { useTranslation } from 'react-i18next';
import { ExternalLinkIcon, XIcon } from '../kit/icons';
import { channelStore } from './channelStore';
import { openCallToAction } from './openCallToAction';
import { relativeTime } from './relativeTime';
import { SeverityGlyph } from './SeverityGlyph';
import type { ChannelNotification } from './types';

interface Props {
  notice: ChannelNotification;
  unread: boolean;
  now: number;
  language: string;
  onOpen: (notice: ChannelNotification) => void;
}

export function NotificationRow({ notice, unread, now, language, onOpen }: Props) {
  const { t } = useTranslation();
  const open = () => {
    channelStore.getState().markRead(notice.id);
    onOpen(notice);
  };
  const cta = notice.content.cta;
  // The row answers a click anywhere outside its own buttons; its main part is the control a
  // key or a screen reader presses. The link and the dismiss buttons sit beside that part, not
  // inside it, so no control holds another.
  return (
    <div
      data-notice-id={notice.id}
      data-unread={unread || undefined}
      onClick={open}
      className={`group relative flex cursor-pointer gap-2.5 border-b border-hairline px-3 py-2.5 text-left last:border-b-0 hover:bg-panel-2 has-[[data-notice-open]:focus-visible]:bg-panel-2 ${
        unread ? 'bg-accent/[0.07]' : ''
      }`}
    >
      <span className="mt-0.5">
        <SeverityGlyph severity={notice.severity} />
      </span>
      <div className="flex min-w-0 flex-1 flex-col gap-0.5 pr-5">
        <div
          role="button"
          tabIndex={0}
          data-notice-open
          onKeyDown={(event) => {
            if (event.key === 'Enter' || event.key === ' ') {
              event.preventDefault();
              open();
            }
          }}
          className="flex flex-col gap-0.5 outline-none"
        >
          <div className="flex items-start gap-1.5">
            <span className="line-clamp-2 break-words text-sm font-semibold [overflow-wrap:anywhere]">
              {notice.content.title_vi}
            </span>
            {unread && (
              <span title={t('channel.tray.unread')} className="mt-1.5 size-2 shrink-0 rounded-full bg-accent" data-unread-dot />
            )}
          </div>
          {notice.content.body_vi_md !== '' && (
            <p className="line-clamp-2 whitespace-pre-line text-xs text-ink-muted">{notice.content.body_vi_md}</p>
          )}
          <span className="text-[11px] text-ink-muted">{relativeTime(notice.publishedAt, now, language)}</span>
        </div>
        {cta && (
          <button
            type="button"
            className="inline-flex items-center gap-1 self-start text-xs font-medium text-accent-ink hover:underline"
            onClick={(event) => {
              event.stopPropagation();
              if (unread) channelStore.getState().markRead(notice.id);
              openCallToAction(cta.url).catch((error: unknown) => console.error('[channel] openCta failed:', error));
            }}
          >
            {cta.label_vi}
            <ExternalLinkIcon size={12} />
          </button>
        )}
      </div>
      <button
        type="button"
        aria-label={t('channel.tray.dismiss')}
        title={t('channel.tray.dismiss')}
        className="absolute top-2 right-2 grid size-5 place-items-center rounded text-ink-muted hover:bg-line hover:text-ink"
        onClick={(event) => {
          event.stopPropagation();
          channelStore.getState().dismiss(notice.id);
        }}
      >
        <XIcon size={12} />
      </button>
    </div>
  );
}
