import { Tooltip as HeroTooltip } from '@heroui/react';
import { Fragment, type ReactNode } from 'react';

export type TooltipPlacement = 'top' | 'bottom' | 'left' | 'right' | 'start' | 'end';

export interface TooltipProps {
  content: ReactNode;
  placement?: TooltipPlacement;
  /** Renders the trigger alone. */
  disabled?: boolean;
  /** Lets the content wrap within 420 px, at word boundaries. */
  wrap?: boolean;
  /** Classes of the element that wraps the trigger. */
  className?: string;
  children: ReactNode;
}

/**
 * The content box of a tooltip. It is as wide as its text needs (never squeezed by the
 * window's edge, where the placement shifts or flips it back inside instead), at most as wide
 * as the window, and it wraps only between words: a line never ends inside a word or a number
 * with its unit.
 */
export function tooltipContentClass(wrap?: boolean): string {
  return [
    'w-max break-normal [overflow-wrap:normal] [hyphens:none]',
    wrap ? 'max-w-[min(420px,calc(100vw-24px))] whitespace-normal' : 'max-w-[calc(100vw-24px)] whitespace-nowrap',
  ].join(' ');
}

/** Every place after which a path may break: its separators. */
const PATH_PIECE = /[^/\\]*[/\\]+|[^/\\]+$/g;

/**
 * A path that wraps only after a separator: each piece up to and with its separator stays on
 * one line, and a line may end only after a separator.
 */
export function PathText({ path }: { path: string }) {
  const pieces = path.match(PATH_PIECE) ?? [path];
  return (
    <span className="whitespace-normal">
      {pieces.map((piece, i) => (
        <Fragment key={i}>
          <span className="whitespace-pre">{piece}</span>
          {i < pieces.length - 1 && <wbr />}
        </Fragment>
      ))}
    </span>
  );
}

export function Tooltip({ content, placement = 'top', disabled, wrap, className, children }: TooltipProps) {
  if (disabled) return <>{children}</>;
  return (
    <HeroTooltip>
      {/* The wrapper only carries the tooltip; the controls inside stay the controls. */}
      <HeroTooltip.Trigger role="presentation" className={className}>
        {children}
      </HeroTooltip.Trigger>
      {/* A tooltip never takes a click meant for the control under it. */}
      <HeroTooltip.Content placement={placement} className={`pointer-events-none ${tooltipContentClass(wrap)}`}>
        {content}
      </HeroTooltip.Content>
    </HeroTooltip>
  );
}
