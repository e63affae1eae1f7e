import { Chip } from '@heroui/react';
import type { ReactNode } from 'react';

export type BadgeVariant = 'surface' | 'accent' | 'muted' | 'danger' | 'warn' | 'success';

const look = {
  surface: { color: 'default', variant: 'secondary' },
  accent: { color: 'accent', variant: 'soft' },
  muted: { color: 'default', variant: 'soft' },
  danger: { color: 'danger', variant: 'soft' },
  warn: { color: 'warning', variant: 'soft' },
  success: { color: 'success', variant: 'soft' },
} as const;

export interface BadgeProps {
  variant?: BadgeVariant;
  size?: 'sm' | 'md' | 'lg';
  /** Tabular figures. */
  tabular?: boolean;
  className?: string;
  children?: ReactNode;
}

export function Badge({ variant = 'surface', size = 'sm', tabular, className, children }: BadgeProps) {
  const { color, variant: chipVariant } = look[variant];
  return (
    <Chip color={color} variant={chipVariant} size={size} className={[tabular ? 'tabular-nums' : '', className ?? ''].join(' ').trim()}>
      {children}
    </Chip>
  );
}
