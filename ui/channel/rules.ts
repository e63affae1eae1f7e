// What the channel's state means at a moment: the visible and unread notices, their order, and
// whether the running version is below the maker's minimum.
import { matchesAudience } from './rollout';
import { parseTime } from './timeText';
import type { ChannelEnvironment, ChannelNotification, InboxEntry, InboxState, Manifest, UpdatePolicy } from './types';
import { compareVersions } from './versions';

export interface ChannelView {
  manifest: Manifest;
  environment: ChannelEnvironment | null;
  localState: InboxState;
}

export function visibleNotifications(state: ChannelView, now: number): ChannelNotification[] {
  const env = state.environment;
  if (!env) return [];
  return state.manifest.notifications.filter((notice) => {
    const expires = parseTime(notice.expiresAt);
    if (expires === null || !(expires > now)) return false;
    if (!matchesAudience(notice.audience, env, notice.id)) return false;
    const dismissedAt = state.localState[notice.id]?.dismissedAt ?? null;
    if (dismissedAt === null) return true;
    // Dismissed, unless republished since.
    const published = parseTime(notice.publishedAt);
    return published !== null && published > dismissedAt;
  });
}

export function isUnread(notice: ChannelNotification, entry: InboxEntry | undefined): boolean {
  if (!entry || entry.readAt === null) return true;
  const published = parseTime(notice.publishedAt);
  return published !== null && published > entry.readAt;
}

export function unreadCount(state: ChannelView, now: number): number {
  return visibleNotifications(state, now).filter((n) => isUnread(n, state.localState[n.id])).length;
}

const severityRank = { critical: 0, warning: 1, info: 2 } as const;

/** Critical first, then warning, then info; the later publication first within one severity. */
export function sortNotifications(notices: readonly ChannelNotification[]): ChannelNotification[] {
  return [...notices].sort((a, b) => {
    const bySeverity = severityRank[a.severity] - severityRank[b.severity];
    if (bySeverity !== 0) return bySeverity;
    const pa = parseTime(a.publishedAt);
    const pb = parseTime(b.publishedAt);
    if (pa !== null && pb !== null && pa !== pb) return pb - pa;
    return 0;
  });
}

export function updatePolicyFor(state: ChannelView): UpdatePolicy | null {
  const env = state.environment;
  if (!env) return null;
  return state.manifest.update_policy[env.app] ?? null;
}

export function isForceUpdateRequired(state: ChannelView): boolean {
  const env = state.environment;
  if (!env || state.manifest.manifest_version === 0) return false;
  const policy = updatePolicyFor(state);
  if (!policy) return false;
  return compareVersions(env.appVersion, policy.min_version) < 0;
}
