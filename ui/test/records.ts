import { fieldOrder } from '../app/form/fieldDefs';
import type { FieldName, ReadRecord } from '../kit/records';

/** A record as `korvel_read_metadata` answers it: no tags unless given. */
export function readRecord(path: string, tags: Partial<ReadRecord> = {}): ReadRecord {
  const fields = Object.fromEntries(fieldOrder.map((f) => [f, null])) as Pick<ReadRecord, FieldName>;
  return {
    path,
    file_name: path.split('/').pop() ?? '',
    file_size: 1,
    modified_ms: 0,
    duration_ms: null,
    width: null,
    height: null,
    ...fields,
    error: null,
    ...tags,
  };
}
