import { Label, ListBox, Select } from '@heroui/react';
import { memo, type Key } from 'react';
import { useTranslate } from '../../kit/i18n/translate';
import { useStableHandler } from '../../kit/useStableHandler';
import type { FieldName } from '../../kit/records';
import { fieldLabel, fieldOrder, fieldSection, sectionKeys, sectionOrder } from '../form';
import { isFieldName } from './actionRules';

export interface FieldPickerProps {
  value: FieldName;
  onChange: (field: FieldName) => void;
  label: string;
}

/** One of the 25 fields, section by section; each option names its section in small print. */
export function FieldPicker({ value, onChange, label }: FieldPickerProps) {
  // The 25 options are built even while the picker is closed: a key typed into another field
  // of the step does not build them again.
  return <FieldSelect value={value} onChange={useStableHandler(onChange)} label={label} />;
}

const FieldSelect = memo(function FieldSelect({ value, onChange, label }: FieldPickerProps) {
  const t = useTranslate();
  return (
    <Select
      className="min-w-0"
      value={value}
      onChange={(key: Key | null) => {
        if (isFieldName(key)) onChange(key);
      }}
    >
      <Label>{label}</Label>
      <Select.Trigger>
        {/* The chosen field's label alone (not its section), which the trigger's accessible
            name includes. */}
        <Select.Value className="truncate">{({ selectedText }) => selectedText || (isFieldName(value) ? fieldLabel(value) : String(value))}</Select.Value>
        <Select.Indicator />
      </Select.Trigger>
      <Select.Popover>
        <ListBox>
          {sectionOrder.map((section) => (
            <ListBox.Section key={section} aria-label={t(sectionKeys[section])}>
              {fieldOrder
                .filter((field) => fieldSection(field) === section)
                .map((field) => (
                  <ListBox.Item key={field} id={field} textValue={fieldLabel(field)}>
                    <span className="flex min-w-0 flex-col">
                      <span className="text-[10px] font-semibold tracking-wider text-ink-muted uppercase">
                        {t(sectionKeys[section])}
                      </span>
                      <Label>{fieldLabel(field)}</Label>
                    </span>
                    <ListBox.ItemIndicator />
                  </ListBox.Item>
                ))}
            </ListBox.Section>
          ))}
        </ListBox>
      </Select.Popover>
    </Select>
  );
});
