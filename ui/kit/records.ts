// The records that cross between the page and the native side, as the native commands write them.
// What the native side sends is described by a schema, which the bridge checks every answer and
// event against (kit/bridge.ts); the types are read off the schemas. Keys the page does not know
// are let through and left out of the parsed value.
import { z } from 'zod';

// The page's policy forbids eval, so validators are never compiled at run time.
z.config({ jitless: true });

const text = z.string();
const texts = z.array(text);
const nothingOr = <T extends z.ZodType>(schema: T) => schema.nullable();

/** A whole number within 0..max; a 64-bit count is let through beyond 2^53, as JSON gives it. */
const whole = (max = Number.POSITIVE_INFINITY) =>
  z
    .number()
    .min(0)
    .max(max)
    .refine(Number.isInteger, { error: 'Invalid input: expected a whole number' });
const u16 = whole(0xffff);
/** Milliseconds since 1970: whole, and signed. */
const milliseconds = z.number().refine(Number.isInteger, { error: 'Invalid input: expected a whole number' });

/** Position of a file within a set. */
export const discPairSchema = z.object({ disc: u16, total: u16 });
export type DiscPair = z.infer<typeof discPairSchema>;

/** The 25 tag fields; absent tags are null in a read and left out of an edit's `set`. */
export const standardFieldsSchema = z.object({
  title: nothingOr(text),
  subtitle: nothingOr(text),
  rating: nothingOr(whole(5)),
  tags: nothingOr(texts),
  comments: nothingOr(text),
  contributing_artists: nothingOr(text),
  year: nothingOr(text),
  genre: nothingOr(text),
  directors: nothingOr(text),
  producers: nothingOr(text),
  writers: nothingOr(text),
  publisher: nothingOr(text),
  content_provider: nothingOr(text),
  encoded_by: nothingOr(text),
  author_url: nothingOr(text),
  promotion_url: nothingOr(text),
  parental_rating: nothingOr(text),
  parental_rating_reason: nothingOr(text),
  composers: nothingOr(text),
  conductors: nothingOr(text),
  period: nothingOr(text),
  mood: nothingOr(text),
  part_of_set: nothingOr(discPairSchema),
  initial_key: nothingOr(text),
  beats_per_minute: nothingOr(u16),
});
export type StandardFields = z.infer<typeof standardFieldsSchema>;

export type FieldName = keyof StandardFields;

/** One file as `korvel_read_metadata` read it. */
export const readRecordSchema = z.object({
  path: text,
  file_name: text,
  file_size: whole(),
  modified_ms: milliseconds,
  duration_ms: nothingOr(whole()),
  width: nothingOr(u16),
  height: nothingOr(u16),
  ...standardFieldsSchema.shape,
  error: nothingOr(text),
});
export type ReadRecord = z.infer<typeof readRecordSchema>;

export const scanResultSchema = z.object({
  root: text,
  recursive: z.boolean(),
  files: texts,
  total: whole(),
  errors: whole(),
});
export type ScanResult = z.infer<typeof scanResultSchema>;

/** The payload of the scan's progress event. */
export const scanProgressSchema = z.object({
  count: whole(),
  current_path: text,
});
export type ScanProgress = z.infer<typeof scanProgressSchema>;

export type OutputMode = { kind: 'overwrite' } | { kind: 'copy'; suffix: string };

/** The fields an edit writes: only those present are written. */
export type FieldSet = { [K in FieldName]?: NonNullable<StandardFields[K]> };

export interface MetadataEdit {
  path: string;
  set: FieldSet;
  clear: FieldName[];
  output?: OutputMode;
  rename_to?: string | null;
}

const writeStatusSchema = z.enum(['Ok', 'Fallback', 'Failed']);
const fallbackLevelSchema = z.enum(['None', 'L1', 'L3']);
export type WriteStatus = z.infer<typeof writeStatusSchema>;
export type FallbackLevel = z.infer<typeof fallbackLevelSchema>;

export const writeResultSchema = z.object({
  path: text,
  final_path: nothingOr(text),
  status: writeStatusSchema,
  fallback_level: fallbackLevelSchema,
  normalized: z.boolean(),
  normalize_duration_ms: nothingOr(whole()),
  sidecar_path: nothingOr(text),
  backup_path: nothingOr(text),
  error: nothingOr(text),
});
export type WriteResult = z.infer<typeof writeResultSchema>;

/** The payload of the write's progress event. */
export const writeProgressSchema = z.object({
  index: whole(),
  total: whole(),
  path: text,
  status: writeStatusSchema,
  fallback_level: fallbackLevelSchema,
});
export type WriteProgress = z.infer<typeof writeProgressSchema>;

/** How a native command rejects a call; the bridge hands it on as it came. */
export interface AppError {
  kind: 'ffmpeg_missing' | 'ffmpeg_invalid' | 'io' | 'file_too_large' | 'other';
  message: string;
}
