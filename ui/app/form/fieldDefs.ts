import type { DictKey } from '../../kit/i18n/dictionary';
import type { FieldName } from '../../kit/records';

export type { FieldName };

/** Fields of one type can share a group. */
export type FieldType = 'text' | 'stars' | 'number' | 'list' | 'pair';
export type SectionId = 'description' | 'media' | 'origin' | 'content';

export interface FieldDef {
  readonly name: FieldName;
  /** English in both languages. */
  readonly label: string;
  readonly type: FieldType;
  readonly section: SectionId;
}

export const fieldDefs: readonly FieldDef[] = [
  { name: 'title', label: 'Title', type: 'text', section: 'description' },
  { name: 'subtitle', label: 'Subtitle', type: 'text', section: 'description' },
  { name: 'rating', label: 'Rating', type: 'stars', section: 'description' },
  { name: 'tags', label: 'Tags', type: 'list', section: 'description' },
  { name: 'comments', label: 'Comments', type: 'text', section: 'description' },
  { name: 'contributing_artists', label: 'Contributing artists', type: 'text', section: 'media' },
  { name: 'year', label: 'Year', type: 'number', section: 'media' },
  { name: 'genre', label: 'Genre', type: 'text', section: 'media' },
  { name: 'directors', label: 'Directors', type: 'text', section: 'origin' },
  { name: 'producers', label: 'Producers', type: 'text', section: 'origin' },
  { name: 'writers', label: 'Writers', type: 'text', section: 'origin' },
  { name: 'publisher', label: 'Publisher', type: 'text', section: 'origin' },
  { name: 'content_provider', label: 'Content provider', type: 'text', section: 'origin' },
  { name: 'encoded_by', label: 'Encoded by', type: 'text', section: 'origin' },
  { name: 'author_url', label: 'Author URL', type: 'text', section: 'origin' },
  { name: 'promotion_url', label: 'Promotion URL', type: 'text', section: 'origin' },
  { name: 'parental_rating', label: 'Parental rating', type: 'text', section: 'content' },
  { name: 'parental_rating_reason', label: 'Parental rating reason', type: 'text', section: 'content' },
  { name: 'composers', label: 'Composers', type: 'text', section: 'content' },
  { name: 'conductors', label: 'Conductors', type: 'text', section: 'content' },
  { name: 'period', label: 'Period', type: 'text', section: 'content' },
  { name: 'mood', label: 'Mood', type: 'text', section: 'content' },
  { name: 'part_of_set', label: 'Part of set', type: 'pair', section: 'content' },
  { name: 'initial_key', label: 'Initial key', type: 'text', section: 'content' },
  { name: 'beats_per_minute', label: 'Beats per minute', type: 'number', section: 'content' },
];

export const fieldOrder: readonly FieldName[] = fieldDefs.map((def) => def.name);

const byName = new Map<FieldName, FieldDef>(fieldDefs.map((def) => [def.name, def]));

function defOf(field: FieldName): FieldDef {
  const def = byName.get(field);
  if (!def) throw new Error(`"${field}" is not a tag field`);
  return def;
}

export const fieldType = (field: FieldName): FieldType => defOf(field).type;
export const fieldLabel = (field: FieldName): string => defOf(field).label;
export const fieldSection = (field: FieldName): SectionId => defOf(field).section;

export const sectionOrder: readonly SectionId[] = ['description', 'media', 'origin', 'content'];

export const sectionKeys: Readonly<Record<SectionId, DictKey>> = {
  description: 'section.description',
  media: 'section.media',
  origin: 'section.origin',
  content: 'section.content',
};

/** Badge labels of the types, English in both languages. */
export const typeLabels: Readonly<Record<FieldType, string>> = {
  text: 'Text',
  stars: 'Stars',
  number: 'Number',
  list: 'List',
  pair: 'Pair',
};

export type TypeColor = 'accent' | 'warning' | 'danger' | 'success';

export const typeColors: Readonly<Record<FieldType, TypeColor>> = {
  text: 'accent',
  stars: 'warning',
  number: 'danger',
  list: 'success',
  pair: 'accent',
};

/** The fields in their sections, in section order; empty sections are left out. */
export function fieldsBySection(fields: readonly FieldName[]): { section: SectionId; fields: FieldName[] }[] {
  return sectionOrder
    .map((section) => ({ section, fields: fieldOrder.filter((f) => fields.includes(f) && fieldSection(f) === section) }))
    .filter((group) => group.fields.length > 0);
}
