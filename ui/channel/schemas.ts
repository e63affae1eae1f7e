// The channel's wire formats: the signed key set, the manifest and the JWS header. Objects keep
// only the keys they define, except a provider entry, which keeps every key.
import { z } from 'zod';
import { parseTime, TIME_TEXT } from './timeText';

// The page's policy forbids eval, so validators are never compiled at run time.
z.config({ jitless: true });

const SEMVER =
  /^(0|[1-9]\d*)\.(0|[1-9]\d*)\.(0|[1-9]\d*)(?:-((?:0|[1-9]\d*|\d*[a-zA-Z-][0-9a-zA-Z-]*)(?:\.(?:0|[1-9]\d*|\d*[a-zA-Z-][0-9a-zA-Z-]*))*))?(?:\+([0-9a-zA-Z-]+(?:\.[0-9a-zA-Z-]+)*))?$/;

export const timeText = z.string().regex(TIME_TEXT, { error: 'must be ISO-8601 datetime with timezone' });
export const versionText = z.string().regex(SEMVER, { error: 'must be valid semver (e.g. "1.0.0" or "1.0.0-beta.1")' });

const channelName = z.enum(['stable', 'beta', 'canary']);
const percent = z
  .number({ error: 'rollout_pct must be an integer 0..100' })
  .int({ error: 'rollout_pct must be an integer 0..100' })
  .min(0, { error: 'rollout_pct must be an integer 0..100' })
  .max(100, { error: 'rollout_pct must be an integer 0..100' });

export const publicKeySchema = z.object({
  kty: z.literal('OKP'),
  crv: z.literal('Ed25519'),
  x: z.string().min(1),
  kid: z.string().min(1).max(64),
});

export const keySetSchema = z.object({
  active: z.array(publicKeySchema).min(1),
  rootSignature: z.string().min(1),
  issuedAt: timeText,
  validUntil: timeText,
});

export const jwsHeaderSchema = z.object({
  alg: z.literal('EdDSA'),
  typ: z.literal('JWT'),
  kid: z.string().min(1).max(64),
});

const policyEntry = z.object({
  min_version: versionText,
  message_vi: z.string().max(400).nullable().optional(),
});

const ctaSchema = z.object({
  label_vi: z.string().min(1).max(80),
  url: z
    .string()
    .transform((url) => url.trim())
    .refine(
      (url) => {
        try {
          new URL(url);
          return true;
        } catch {
          return false;
        }
      },
      { error: 'must be an absolute URL' },
    ),
});

export const audienceSchema = z.object({
  app: z.enum(['velmora', 'ordel', 'korvel', 'both']),
  channel: channelName,
  min_version: versionText.nullable(),
  max_version: versionText.nullable(),
  locale: z.enum(['vi', 'en']).nullable(),
  rollout_pct: percent,
});

export const notificationSchema = z.object({
  id: z.string().min(1).max(64),
  publishedAt: timeText,
  expiresAt: timeText,
  severity: z.enum(['info', 'warning', 'critical']),
  category: z.enum(['announcement', 'security', 'tip', 'release']),
  audience: audienceSchema,
  content: z.object({
    title_vi: z.string().min(1).max(120),
    body_vi_md: z.string().max(8000),
    cta: ctaSchema.nullable(),
  }),
});

export const manifestSchema = z
  .object({
    schema_version: z.literal(2),
    manifest_version: z.number().int().min(0),
    issued_at: timeText,
    expires_at: timeText,
    channel: channelName,
    update_policy: z.object({
      velmora: policyEntry.optional(),
      ordel: policyEntry.optional(),
      korvel: policyEntry.optional(),
    }),
    maintenance: z
      .object({ startsAt: timeText, endsAt: timeText, message_vi: z.string().min(1).max(400) })
      .nullable(),
    providers: z.record(
      z.string(),
      z.looseObject({
        status: z.enum(['ok', 'degraded', 'down']).nullable().optional(),
        note_vi: z.string().max(400).optional(),
      }),
    ),
    kill_switches: z.object({
      disable_provider: z.array(z.string()),
      disable_capcut_effects: z.array(z.string()),
      force_disable_features: z.array(z.string()),
    }),
    notifications: z.array(notificationSchema),
    feature_flags: z.record(
      z.string(),
      z.object({ value: z.union([z.boolean(), z.string(), z.number()]), rollout_pct: percent }),
    ),
  })
  .superRefine((manifest, ctx) => {
    const issued = parseTime(manifest.issued_at);
    const expires = parseTime(manifest.expires_at);
    if (issued !== null && expires !== null && !(expires > issued)) {
      ctx.addIssue({ code: 'custom', path: ['expires_at'], message: 'expires_at must be after issued_at' });
    }
  });

/** The messages of a failed validation, as the rules word them. */
export function issueMessages(error: z.ZodError): string[] {
  return error.issues.map((issue) => issue.message);
}
