import {
  autoUpdate,
  flip,
  FloatingPortal,
  offset,
  shift,
  useDismiss,
  useFloating,
  useInteractions,
} from '@floating-ui/react';
import { useCallback, useId, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { BellIcon } from '../kit/icons';
import { UpdateTrayRow } from '../kit/update/UpdateTrayRow';
import { isUpdateOffered, shownPercent } from '../kit/update/updateStatus';
import { updateStatusStore } from '../kit/update/updateStatusStore';
import { channelStore } from './channelStore';
import { NoticeView } from './NoticeView';
import { NotificationRow } from './NotificationRow';
import { isUnread, sortNotifications, visibleNotifications } from './rules';
import { badgeText } from './SeverityGlyph';
import type { ChannelNotification } from './types';
import { useChannelNow } from './useChannelNow';

/** The bell in the header, its badge, and the tray of notices under it. */
export function NotificationBell() {
  const { t } = useTranslation();
  const now = useChannelNow();
  const manifest = channelStore((s) => s.manifest);
  const environment = channelStore((s) => s.environment);
  const localState = channelStore((s) => s.localState);
  const placeholder = channelStore((s) => s.status.placeholderRootKey);
  const trayOpen = channelStore((s) => s.trayOpen);
  const update = updateStatusStore((s) => s.status);
  const [shown, setShown] = useState<ChannelNotification | null>(null);
  const badgeId = useId();
  const closeView = useCallback(() => setShown(null), []);

  const { refs, floatingStyles, context } = useFloating({
    open: trayOpen,
    onOpenChange: (open) => {
      if (!open) channelStore.getState().closeTray();
    },
    placement: 'bottom-end',
    middleware: [offset(6), flip({ padding: 8 }), shift({ padding: 8 })],
    whileElementsMounted: autoUpdate,
  });
  const dismiss = useDismiss(context, { outsidePress: true, escapeKey: true });
  const { getReferenceProps, getFloatingProps } = useInteractions([dismiss]);

  const offered = isUpdateOffered(update.state);
  if (placeholder && !offered) return null;

  const view = { manifest, environment, localState };
  const visible = visibleNotifications(view, now);
  const unread = visible.filter((n) => isUnread(n, localState[n.id])).length;
  const badge = unread + (offered ? 1 : 0);
  const downloading = update.state === 'downloading';
  const language = environment?.locale ?? 'vi';
  const title = t('channel.tray.title');
  const showBadge = !downloading && badge > 0;

  return (
    <>
      {/* The count badge is drawn over the bell's corner but is not part of the button: the
          button is named by its title alone, and the badge, which says the count in words, is
          its description. The button's box reaches under the badge's overhang, so a press
          there still opens the tray. */}
      <span className="relative grid">
        <button
          ref={refs.setReference}
          type="button"
          aria-label={title}
          title={title}
          aria-expanded={trayOpen}
          aria-haspopup="dialog"
          aria-describedby={showBadge ? badgeId : undefined}
          data-testid="notification-bell"
          {...getReferenceProps({ onClick: () => channelStore.getState().toggleTray() })}
          className={`relative grid size-8 place-items-center rounded-full hover:bg-panel-2 ${showBadge ? 'after:absolute after:-top-1 after:-right-1 after:bottom-0 after:left-0 after:content-[""]' : ''} ${downloading ? 'text-accent' : 'text-ink'}`}
        >
          <BellIcon size={17} />
          {downloading && (
            <span
              aria-label={t('update.tray.downloading', { percent: shownPercent(update.progressPercent) ?? 0 })}
              role="status"
              className="absolute top-1 right-1 size-2 animate-pulse rounded-full bg-accent"
              data-testid="bell-download-dot"
            />
          )}
        </button>
        {showBadge && (
          <span
            id={badgeId}
            role="img"
            aria-label={t('channel.tray.unreadBadge', { count: badge })}
            className="pointer-events-none absolute -top-1 -right-1 grid h-4 min-w-4 place-items-center rounded-full bg-rose-500 px-1 text-[10px] leading-none font-semibold text-white tabular-nums"
            data-testid="bell-badge"
          >
            {badgeText(badge)}
          </span>
        )}
      </span>
      {trayOpen && (
        <FloatingPortal>
          <div
            ref={refs.setFloating}
            style={floatingStyles}
            role="dialog"
            aria-label={title}
            {...getFloatingProps()}
            className="z-[9999] flex w-[18rem] flex-col overflow-hidden rounded-xl border border-hairline bg-panel text-ink shadow-2xl"
            data-testid="notification-tray"
          >
            <div className="flex items-center gap-2 border-b border-hairline px-3 py-2">
              <span className="text-[11px] font-semibold tracking-wide text-ink-muted uppercase">{title}</span>
              {unread > 0 && (
                <span className="grid h-4 min-w-4 place-items-center rounded-full bg-rose-500 px-1 text-[10px] font-semibold text-white tabular-nums" data-testid="tray-count">
                  {badgeText(unread)}
                </span>
              )}
            </div>
            {/* The list's scroll bar takes a strip of its own beside the rows (as every scroll bar
                of the page does), so it never lies over their dismiss buttons. */}
            <div className="max-h-[18rem] overflow-y-auto">
              {offered && <UpdateTrayRow />}
              {visible.length === 0 && !offered ? (
                <p className="px-3 py-6 text-center text-sm text-ink-muted">{t('channel.tray.empty')}</p>
              ) : (
                sortNotifications(visible).map((notice) => (
                  <NotificationRow
                    key={notice.id}
                    notice={notice}
                    unread={isUnread(notice, localState[notice.id])}
                    now={now}
                    language={language}
                    onOpen={setShown}
                  />
                ))
              )}
            </div>
            {visible.length > 0 && unread > 0 && (
              <div className="flex justify-end border-t border-hairline px-3 py-1.5">
                <button
                  type="button"
                  className="text-xs font-medium text-accent-ink hover:underline"
                  onClick={() => channelStore.getState().markAllRead()}
                >
                  {t('channel.tray.markAllRead')}
                </button>
              </div>
            )}
          </div>
        </FloatingPortal>
      )}
      {shown && <NoticeView notice={shown} now={now} language={language} onClose={closeView} />}
    </>
  );
}
