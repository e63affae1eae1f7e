import { Tooltip as HeroTooltip } from '@heroui/react';
import { Fragment, use, useRef, type FocusEvent, type ReactNode } from 'react';
import { TooltipTriggerStateContext } from 'react-aria-components';
import { useFocusable } from 'react-aria/useFocusable';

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

/**
 * The content box of a tooltip. It is as wide as its text needs (never squeezed by the
 * window's edge, where the placement shifts or flips it back inside instead) and at most as
 * wide as the window. Unwrapped it is one line; wrapped it keeps within 420 px, breaking
 * between words where it can and anywhere inside a word too long for a line (a long value
 * without spaces), so that it never runs out of the window.
 */
export function tooltipContentClass(wrap?: boolean): string {
  return [
    'w-max [hyphens:none]',
    wrap
      ? 'max-w-[min(420px,calc(100vw-24px))] whitespace-normal break-normal [overflow-wrap:anywhere]'
      : 'max-w-[calc(100vw-24px)] whitespace-nowrap break-normal [overflow-wrap:normal]',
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

/**
 * What the tooltip hangs on: an element around the trigger that takes the pointer's hover but no
 * focus of its own, so that Tab stops at the control inside and nowhere else. A control inside
 * that the keyboard focuses opens the tooltip, as the pointer's rest does.
 */
function TooltipTarget({ className, children }: { className?: string; children: ReactNode }) {
  const ref = useRef<HTMLDivElement>(null);
  const state = use(TooltipTriggerStateContext);
  // The trigger's own focus handlers answer only a focus of the element itself, never one
  // inside it; the tooltip follows the focus within instead.
  const { tabIndex: _tabIndex, onFocus: _onFocus, onBlur: _onBlur, ...hoverProps } = useFocusable({}, ref).focusableProps;
  const onFocus = (event: FocusEvent<HTMLDivElement>) => {
    if (event.target !== event.currentTarget && event.target.matches(':focus-visible')) state?.open(true);
  };
  const onBlur = (event: FocusEvent<HTMLDivElement>) => {
    if (!event.currentTarget.contains(event.relatedTarget as Node | null)) state?.close(true);
  };
  return (
    <div
      {...hoverProps}
      ref={ref}
      role="presentation"
      data-slot="tooltip-trigger"
      className={className ? `tooltip__trigger ${className}` : 'tooltip__trigger'}
      onFocus={onFocus}
      onBlur={onBlur}
    >
      {children}
    </div>
  );
}

export function Tooltip({ content, placement = 'top', disabled, wrap, className, children }: TooltipProps) {
  if (disabled) return <>{children}</>;
  return (
    <HeroTooltip>
      {/* The wrapper only carries the tooltip; the controls inside stay the controls. */}
      <TooltipTarget className={className}>{children}</TooltipTarget>
      {/* A tooltip never takes a click meant for the control under it. */}
      <HeroTooltip.Content placement={placement} className={`pointer-events-none ${tooltipContentClass(wrap)}`}>
        {content}
      </HeroTooltip.Content>
    </HeroTooltip>
  );
}
