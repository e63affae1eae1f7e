import { Tooltip as HeroTooltip } from '@heroui/react';
import type { ReactNode } from 'react';

export type TooltipPlacement = 'top' | 'bottom' | 'left' | 'right' | 'start' | 'end';

export interface TooltipProps {
  content: ReactNode;
  placement?: TooltipPlacement;
  /** Renders the trigger alone. */
  disabled?: boolean;
  /** Lets the content wrap within 420 px, breaking anywhere. */
  wrap?: boolean;
  /** Classes of the element that wraps the trigger. */
  className?: string;
  children: ReactNode;
}

export function Tooltip({ content, placement = 'top', disabled, wrap, className, children }: TooltipProps) {
  if (disabled) return <>{children}</>;
  return (
    <HeroTooltip>
      {/* The wrapper only carries the tooltip; the controls inside stay the controls. */}
      <HeroTooltip.Trigger role="presentation" className={className}>
        {children}
      </HeroTooltip.Trigger>
      <HeroTooltip.Content
        placement={placement}
        // A tooltip never takes a click meant for the control under it.
        className={`pointer-events-none ${
          wrap ? 'max-w-[420px] break-all whitespace-normal' : 'max-w-none break-normal whitespace-nowrap'
        }`}
      >
        {content}
      </HeroTooltip.Content>
    </HeroTooltip>
  );
}
