// The records that cross between the page and the native side, as the native commands write them.

/** Position of a file within a set. */
export interface DiscPair {
  disc: number;
  total: number;
}

/** The 25 tag fields; absent tags are null in a read and left out of an edit's `set`. */
export interface StandardFields {
  title: string | null;
  subtitle: string | null;
  rating: number | null;
  tags: string[] | null;
  comments: string | null;
  contributing_artists: string | null;
  year: string | null;
  genre: string | null;
  directors: string | null;
  producers: string | null;
  writers: string | null;
  publisher: string | null;
  content_provider: string | null;
  encoded_by: string | null;
  author_url: string | null;
  promotion_url: string | null;
  parental_rating: string | null;
  parental_rating_reason: string | null;
  composers: string | null;
  conductors: string | null;
  period: string | null;
  mood: string | null;
  part_of_set: DiscPair | null;
  initial_key: string | null;
  beats_per_minute: number | null;
}

export type FieldName = keyof StandardFields;

/** One file as `korvel_read_metadata` read it. */
export interface ReadRecord extends StandardFields {
  path: string;
  file_name: string;
  file_size: number;
  modified_ms: number;
  duration_ms: number | null;
  width: number | null;
  height: number | null;
  error: string | null;
}

export interface ScanResult {
  root: string;
  recursive: boolean;
  files: string[];
  total: number;
  errors: number;
}

export interface ScanProgress {
  count: number;
  current_path: string;
}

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

export type WriteStatus = 'Ok' | 'Fallback' | 'Failed';
export type FallbackLevel = 'None' | 'L1' | 'L2' | 'L3';

export interface WriteResult {
  path: string;
  final_path: string | null;
  status: WriteStatus;
  fallback_level: FallbackLevel;
  normalized: boolean;
  normalize_duration_ms: number | null;
  sidecar_path: string | null;
  backup_path: string | null;
  error: string | null;
}

export interface WriteProgress {
  index: number;
  total: number;
  path: string;
  status: WriteStatus;
  fallback_level: FallbackLevel;
}

/** How a native command rejects a call. */
export interface AppError {
  kind: 'ffmpeg_missing' | 'ffmpeg_invalid' | 'io' | 'file_too_large' | 'other';
  message: string;
}
