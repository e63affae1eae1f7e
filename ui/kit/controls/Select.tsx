import { Header, Label, ListBox, Select as HeroSelect } from '@heroui/react';
import type { Key } from 'react';

export interface SelectOption<V> {
  value: V;
  label: string;
  disabled?: boolean;
}

export interface SelectGroup<V> {
  label: string;
  options: readonly SelectOption<V>[];
}

export interface SelectProps<V> {
  value?: V;
  onChange?: (value: V) => void;
  options?: readonly SelectOption<V>[];
  groups?: readonly SelectGroup<V>[];
  /** Shown in the trigger in place of the chosen option's label. */
  triggerLabel?: string;
  placeholder?: string;
  disabled?: boolean;
  title?: string;
  'aria-label'?: string;
  className?: string;
}

/** Options are keyed by the text of their values; onChange gets the option's own value back. */
export function Select<V extends string | number | boolean>({
  value,
  onChange,
  options = [],
  groups = [],
  triggerLabel,
  placeholder,
  disabled,
  title,
  className,
  ...rest
}: SelectProps<V>) {
  const all = [...options, ...groups.flatMap((g) => g.options)];
  const byKey = new Map<string, SelectOption<V>>(all.map((o) => [String(o.value), o]));
  const item = (option: SelectOption<V>) => (
    <ListBox.Item key={String(option.value)} id={String(option.value)} textValue={option.label} isDisabled={option.disabled}>
      <Label>{option.label}</Label>
      <ListBox.ItemIndicator />
    </ListBox.Item>
  );
  return (
    <span title={title} className="contents">
    <HeroSelect
      aria-label={rest['aria-label']}
      placeholder={placeholder}
      isDisabled={disabled}
      className={className}
      value={value === undefined ? null : String(value)}
      onChange={(key: Key | null) => {
        const option = key === null ? undefined : byKey.get(String(key));
        if (option) onChange?.(option.value);
      }}
    >
      <HeroSelect.Trigger>
        {triggerLabel === undefined ? <HeroSelect.Value /> : <span className="truncate">{triggerLabel}</span>}
        <HeroSelect.Indicator />
      </HeroSelect.Trigger>
      <HeroSelect.Popover>
        <ListBox>
          {options.map(item)}
          {groups.map((group) => (
            <ListBox.Section key={group.label}>
              <Header className="px-2 pt-2 pb-1 text-[10px] font-semibold tracking-wider text-ink-muted uppercase">
                {group.label}
              </Header>
              {group.options.map(item)}
            </ListBox.Section>
          ))}
        </ListBox>
      </HeroSelect.Popover>
    </HeroSelect>
    </span>
  );
}
