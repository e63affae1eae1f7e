import { Checkbox as HeroCheckbox, Label } from '@heroui/react';
import type { ReactNode } from 'react';

export interface CheckboxProps {
  checked?: boolean;
  indeterminate?: boolean;
  onChange?: (checked: boolean) => void;
  disabled?: boolean;
  'aria-label'?: string;
  /** -1 takes the box out of the tab order. */
  tabIndex?: number;
  className?: string;
  /** "selection" inside a table or list row: the box then ticks the row itself. */
  slot?: string;
  children?: ReactNode;
}

export function Checkbox({ checked, indeterminate, onChange, disabled, tabIndex, className, slot, children, ...rest }: CheckboxProps) {
  return (
    <HeroCheckbox
      slot={slot}
      isSelected={checked}
      isIndeterminate={indeterminate}
      onChange={onChange}
      isDisabled={disabled}
      aria-label={rest['aria-label']}
      excludeFromTabOrder={tabIndex === -1}
      className={className}
    >
      <HeroCheckbox.Content>
        <HeroCheckbox.Control>
          <HeroCheckbox.Indicator />
        </HeroCheckbox.Control>
        {children && <Label>{children}</Label>}
      </HeroCheckbox.Content>
    </HeroCheckbox>
  );
}
