import type { Audience, ChannelEnvironment } from './types';
import { compareVersions } from './versions';

/** FNV-1a (32 bits) over the UTF-16 code units of "deviceId::id", modulo 100. */
export function rolloutBucket(deviceId: string, notificationId: string): number {
  const text = `${deviceId}::${notificationId}`;
  let hash = 2166136261;
  for (let i = 0; i < text.length; i++) {
    hash ^= text.charCodeAt(i);
    hash = Math.imul(hash, 16777619) >>> 0;
  }
  return hash % 100;
}

/** Whether this installation is among the audience of a notice. */
export function matchesAudience(audience: Audience, env: ChannelEnvironment, notificationId: string): boolean {
  if (audience.app !== 'both' && audience.app !== env.app) return false;
  if (audience.channel !== env.channel) return false;
  if (audience.locale !== null && audience.locale !== env.locale) return false;
  if (audience.min_version !== null && compareVersions(env.appVersion, audience.min_version) < 0) return false;
  if (audience.max_version !== null && compareVersions(env.appVersion, audience.max_version) > 0) return false;
  if (audience.rollout_pct >= 100) return true;
  if (audience.rollout_pct <= 0) return false;
  return rolloutBucket(env.deviceId, notificationId) < audience.rollout_pct;
}
