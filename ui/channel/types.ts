import type { z } from 'zod';
import type { audienceSchema, keySetSchema, manifestSchema, notificationSchema, publicKeySchema } from './schemas';

export type ChannelPublicKey = z.infer<typeof publicKeySchema>;
export type KeySet = z.infer<typeof keySetSchema>;
export type Manifest = z.infer<typeof manifestSchema>;
export type ChannelNotification = z.infer<typeof notificationSchema>;
export type Audience = z.infer<typeof audienceSchema>;
export type AppId = 'velmora' | 'ordel' | 'korvel';
export type UpdatePolicy = NonNullable<Manifest['update_policy']['korvel']>;

export interface ChannelEnvironment {
  app: AppId;
  appVersion: string;
  deviceId: string;
  locale: 'vi' | 'en';
  channel: 'stable' | 'beta' | 'canary';
}

export interface InboxEntry {
  readAt: number | null;
  dismissedAt: number | null;
}

export type InboxState = Record<string, InboxEntry>;
