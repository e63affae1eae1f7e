// Three older controls, kept for the update prompts.
import { Button as HeroButton, type ButtonProps as HeroButtonProps } from '@heroui/react';
import type { ReactNode } from 'react';
import { clampPercent } from './ProgressBar';

type PillProps = Omit<HeroButtonProps, 'variant' | 'children'> & { icon?: ReactNode; children?: ReactNode };

const accentPill = {
  primary: 'bg-accent-strong text-accent-foreground hover:bg-accent-strong-hover',
  deep: 'bg-[#0a5fd6] text-white hover:bg-[#0b6ff0]',
  danger: 'bg-danger-strong text-danger-foreground hover:bg-danger-strong-hover',
} as const;

/** A filled pill button; the icon comes before the text. */
export function AccentButton({ accent = 'primary', icon, children, className, ...rest }: PillProps & { accent?: keyof typeof accentPill }) {
  return (
    <HeroButton
      {...rest}
      type={rest.type ?? 'button'}
      className={`rounded-full font-semibold data-[disabled]:opacity-50 ${accentPill[accent]} ${typeof className === 'string' ? className : ''}`}
    >
      {icon}
      {children}
    </HeroButton>
  );
}

const variantPill = {
  outline: 'border-line-strong text-ink hover:bg-panel-2',
  ghost: 'border-transparent text-ink hover:bg-panel-2',
  warning: 'border-warning/50 text-warning hover:bg-warning/10',
  danger: 'border-danger/50 text-danger-ink hover:bg-danger/10',
} as const;

/** A bordered pill button. */
export function VariantButton({ variant = 'outline', icon, children, className, ...rest }: PillProps & { variant?: keyof typeof variantPill }) {
  return (
    <HeroButton
      {...rest}
      type={rest.type ?? 'button'}
      variant="ghost"
      className={`rounded-full border data-[disabled]:opacity-50 ${variantPill[variant]} ${typeof className === 'string' ? className : ''}`}
    >
      {icon}
      {children}
    </HeroButton>
  );
}

const barHeights = { sm: 'h-1', md: 'h-2', lg: 'h-3' } as const;
const barFills = {
  primary: 'bg-accent',
  deep: 'bg-[#0a5fd6]',
  success: 'bg-success',
  warn: 'bg-warning',
  danger: 'bg-danger',
} as const;

export interface LinearProgressProps {
  value?: number;
  indeterminate?: boolean;
  /** While active below 100 the bar counts as busy and shimmers. */
  active?: boolean;
  size?: keyof typeof barHeights;
  accent?: keyof typeof barFills;
  'aria-label'?: string;
  className?: string;
}

export function LinearProgress({ value, indeterminate, active, size = 'md', accent = 'primary', className, ...rest }: LinearProgressProps) {
  const percent = clampPercent(value);
  const busy = Boolean(indeterminate) || (Boolean(active) && percent < 100);
  const shimmer = Boolean(active) && percent > 0 && percent < 100;
  return (
    <div
      role="progressbar"
      aria-label={rest['aria-label']}
      aria-valuemin={0}
      aria-valuemax={100}
      aria-valuenow={indeterminate ? undefined : percent}
      aria-busy={busy || undefined}
      className={`relative w-full overflow-hidden rounded-full bg-panel-2 ${barHeights[size]} ${className ?? ''}`}
    >
      {indeterminate ? (
        <div className={`k-progress-slide absolute inset-y-0 w-1/3 rounded-full ${barFills[accent]}`} />
      ) : (
        <div
          className={`relative h-full rounded-full transition-[width] duration-300 ${barFills[accent]}`}
          style={{ width: `${percent}%` }}
        >
          {shimmer && <div className="k-progress-shimmer absolute inset-0" />}
        </div>
      )}
    </div>
  );
}
