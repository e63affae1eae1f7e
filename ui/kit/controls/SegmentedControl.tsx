import { Tabs } from '@heroui/react';

export interface SegmentedControlProps {
  options: readonly { value: string; label: string }[];
  value?: string;
  onChange?: (value: string) => void;
  'aria-label'?: string;
  className?: string;
}

/** A row of tabs; choosing one hands its value on as text. */
export function SegmentedControl({ options, value, onChange, className, ...rest }: SegmentedControlProps) {
  return (
    <Tabs selectedKey={value} onSelectionChange={(key) => onChange?.(String(key))} className={className}>
      <Tabs.ListContainer>
        <Tabs.List aria-label={rest['aria-label']}>
          {options.map((option) => (
            <Tabs.Tab key={option.value} id={option.value}>
              {option.label}
              <Tabs.Indicator />
            </Tabs.Tab>
          ))}
        </Tabs.List>
      </Tabs.ListContainer>
      {/* The tabs choose a value and show no panel; the selected tab's panel is there, empty and
          not drawn, so that what the tab says it controls exists. */}
      {options.map((option) => (
        <Tabs.Panel key={option.value} id={option.value} className="hidden">
          {null}
        </Tabs.Panel>
      ))}
    </Tabs>
  );
}
