import { Input, NumberField } from '@heroui/react';
import { useState } from 'react';
import { useTranslate } from '../../kit/i18n/translate';
import type { FieldType } from '../form';
import type { GroupValue } from './groupsStore';

export interface GroupValueEditorProps {
  type: FieldType;
  value: GroupValue | undefined;
  onChange: (value: GroupValue) => void;
  /** The accessible name of the field: the group's name. */
  label?: string;
}

function StarPath() {
  return <path d="M12 2.5l2.9 6.1 6.6.8-4.9 4.6 1.3 6.6L12 17.3l-5.9 3.3 1.3-6.6-4.9-4.6 6.6-.8z" />;
}

/** Five stars; clicking the selected star again clears the rating to 0. */
export function StarRatingInput({ value, onChange }: { value: number | undefined; onChange: (value: number) => void }) {
  const t = useTranslate();
  const [hover, setHover] = useState<number | null>(null);
  const shown = hover ?? value ?? 0;
  const faint = value === undefined && hover === null;
  return (
    <div role="group" aria-label={t('rating.aria-group')} className="flex items-center gap-0.5" onMouseLeave={() => setHover(null)}>
      {[1, 2, 3, 4, 5].map((k) => (
        <button
          key={k}
          type="button"
          aria-label={t('rating.aria-star-n', { n: k })}
          aria-pressed={value === k}
          onMouseEnter={() => setHover(k)}
          onClick={() => onChange(value === k ? 0 : k)}
          className={`rounded p-0.5 outline-none focus-visible:ring-2 focus-visible:ring-accent ${
            k <= shown ? 'text-amber' : 'text-ink-muted'
          } ${faint ? 'opacity-35' : ''}`}
        >
          <svg width={20} height={20} viewBox="0 0 24 24" fill={k <= shown ? 'currentColor' : 'none'} stroke="currentColor" strokeWidth={1.6} strokeLinejoin="round" aria-hidden>
            <StarPath />
          </svg>
        </button>
      ))}
    </div>
  );
}

/** The tags a list value holds: comma-separated, trimmed, empty ones dropped. */
export function listEntries(text: string): string[] {
  return text
    .split(',')
    .map((s) => s.trim())
    .filter((s) => s !== '');
}

/** A number field's entry as the group keeps it: its text, or "" when it is no number. */
export function numberEntryText(value: number): string {
  return Number.isFinite(value) ? String(value) : '';
}

const numberFormat: Intl.NumberFormatOptions = { useGrouping: false, maximumFractionDigits: 10 };

const inputClass = 'w-full border border-line bg-panel-2/40 text-sm';

/** The value editor that fits the group's type. */
export function GroupValueEditor({ type, value, onChange, label }: GroupValueEditorProps) {
  const t = useTranslate();
  const text = typeof value === 'string' ? value : '';
  switch (type) {
    case 'stars':
      return <StarRatingInput value={typeof value === 'number' ? value : undefined} onChange={onChange} />;
    case 'number': {
      const parsed = text.trim() === '' ? Number.NaN : Number(text);
      return (
        <NumberField
          aria-label={label}
          value={parsed}
          minValue={0}
          maxValue={65535}
          formatOptions={numberFormat}
          onChange={(n) => onChange(numberEntryText(n))}
          fullWidth
        >
          <NumberField.Group>
            <NumberField.DecrementButton />
            <NumberField.Input placeholder="128" />
            <NumberField.IncrementButton />
          </NumberField.Group>
        </NumberField>
      );
    }
    case 'list': {
      const entries = listEntries(text);
      return (
        <div className="flex flex-col gap-1.5">
          <Input
            aria-label={label}
            className={inputClass}
            value={text}
            placeholder={t('value.tags-placeholder')}
            onChange={(e) => onChange(e.target.value)}
          />
          {entries.length > 0 && (
            <div className="flex flex-wrap gap-1">
              {entries.map((entry, i) => (
                <span key={`${i}:${entry}`} className="rounded-md bg-success/15 px-1.5 py-0.5 text-[11px] text-success">
                  {entry}
                </span>
              ))}
            </div>
          )}
          <span className="text-[11px] text-ink-muted">Phân tách thẻ bằng dấu phẩy</span>
        </div>
      );
    }
    case 'pair':
      return (
        <div className="flex flex-col gap-1.5">
          <Input
            aria-label={label}
            className={inputClass}
            inputMode="numeric"
            value={text}
            placeholder="3/8"
            onChange={(e) => onChange(e.target.value)}
          />
          <span className="text-[11px] text-ink-muted">
            Định dạng: <span className="tabular-nums">số/tổng</span> (vd 3/8) hoặc chỉ số thứ tự
          </span>
        </div>
      );
    case 'text':
      return (
        <Input
          aria-label={label}
          className={inputClass}
          value={text}
          placeholder={t('value.broadcast-placeholder')}
          onChange={(e) => onChange(e.target.value)}
        />
      );
  }
}
