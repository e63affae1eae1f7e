import { AlertIcon, InfoIcon } from '../kit/icons';
import type { ChannelNotification } from './types';

export function SeverityGlyph({ severity, size = 16 }: { severity: ChannelNotification['severity']; size?: number }) {
  if (severity === 'critical') return <AlertIcon size={size} className="shrink-0 text-rose-500" />;
  if (severity === 'warning') return <AlertIcon size={size} className="shrink-0 text-amber" />;
  return <InfoIcon size={size} className="shrink-0 text-accent" />;
}

/** A count for a badge: "99+" above 99. */
export function badgeText(count: number): string {
  return count > 99 ? '99+' : String(count);
}
