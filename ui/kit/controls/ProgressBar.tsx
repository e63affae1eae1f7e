import { ProgressBar as HeroProgressBar, Spinner as HeroSpinner } from '@heroui/react';
import type { ComponentProps } from 'react';
import { useTranslate } from '../i18n/translate';

export type ProgressAccent = 'primary' | 'deep' | 'success' | 'warn' | 'danger';

const heroColor = {
  primary: 'accent',
  deep: 'accent',
  success: 'success',
  warn: 'warning',
  danger: 'danger',
} as const satisfies Record<ProgressAccent, string>;

/** 0..100; anything that is not a finite number counts as 0. */
export function clampPercent(value: number | undefined): number {
  return typeof value === 'number' && Number.isFinite(value) ? Math.min(100, Math.max(0, value)) : 0;
}

export interface ProgressBarProps {
  value?: number;
  indeterminate?: boolean;
  accent?: ProgressAccent;
  size?: 'sm' | 'md' | 'lg';
  'aria-label'?: string;
  className?: string;
}

export function ProgressBar({ value, indeterminate, accent = 'primary', size = 'md', className, ...rest }: ProgressBarProps) {
  const t = useTranslate();
  return (
    <HeroProgressBar
      aria-label={rest['aria-label'] ?? t('a11y.progress')}
      value={indeterminate ? undefined : clampPercent(value)}
      isIndeterminate={indeterminate}
      color={heroColor[accent]}
      size={size}
      className={className}
    >
      <HeroProgressBar.Track>
        <HeroProgressBar.Fill />
      </HeroProgressBar.Track>
    </HeroProgressBar>
  );
}

export function Spinner(props: ComponentProps<typeof HeroSpinner>) {
  return <HeroSpinner {...props} />;
}
