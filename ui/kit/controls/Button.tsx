import { Button as HeroButton, type ButtonProps as HeroButtonProps } from '@heroui/react';
import type { CSSProperties } from 'react';

export type ButtonVariant = 'primary' | 'secondary' | 'outline' | 'ghost' | 'danger' | 'amber';

export interface ButtonProps extends Omit<HeroButtonProps, 'variant' | 'size' | 'isIconOnly' | 'fullWidth'> {
  variant?: ButtonVariant;
  size?: 'sm' | 'md' | 'lg';
  iconOnly?: boolean;
  fullWidth?: boolean;
}

const heroVariant: Record<ButtonVariant, NonNullable<HeroButtonProps['variant']>> = {
  primary: 'primary',
  secondary: 'outline',
  outline: 'outline',
  ghost: 'ghost',
  danger: 'danger',
  amber: 'primary',
};

// Amber is the primary look with the accent colours switched to the warning colour.
const amberColours = {
  '--accent': 'var(--warning)',
  '--accent-hover': 'var(--warning-hover)',
  '--accent-foreground': 'var(--warning-foreground)',
  '--k-accent-strong': 'var(--warning)',
  '--k-accent-strong-hover': 'var(--warning-hover)',
} as CSSProperties;

export function Button({ variant = 'primary', size = 'sm', iconOnly, fullWidth, type = 'button', style, ...rest }: ButtonProps) {
  const amber = variant === 'amber';
  return (
    <HeroButton
      {...rest}
      type={type}
      variant={heroVariant[variant]}
      size={size}
      isIconOnly={iconOnly}
      fullWidth={fullWidth}
      style={amber ? (state) => ({ ...amberColours, ...(typeof style === 'function' ? style(state) : style) }) : style}
    />
  );
}

export interface IconButtonProps extends Omit<ButtonProps, 'iconOnly' | 'variant'> {
  variant?: ButtonVariant | 'subtle';
}

/** An icon-only `Button`, ghost unless told otherwise; it needs an aria-label. */
export function IconButton({ variant = 'ghost', size = 'sm', ...rest }: IconButtonProps) {
  return <Button {...rest} iconOnly size={size} variant={variant === 'subtle' ? 'ghost' : variant} />;
}
