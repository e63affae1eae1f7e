// Controls that look exactly like the kit's, with the markup the kit's controls render, but that
// carry none of their hover, press and focus machinery: a long list draws its rows with them,
// each row at the cost of its plain elements, and takes the live controls for a row once the
// pointer or the focus comes to it (`liveControls`). A still control still does its job when
// it is clicked or toggled without the pointer, as assistive software does.
import { useLayoutEffect, useRef, useState, type ComponentType, type CSSProperties, type FocusEvent, type PointerEvent, type ReactNode } from 'react';
import { flushSync } from 'react-dom';
import { IconButton } from './Button';
import { Checkbox } from './Checkbox';
import { Tooltip, type TooltipProps } from './Tooltip';

export interface RowCheckboxProps {
  checked: boolean;
  onChange: (checked: boolean) => void;
  'aria-label': string;
  /** -1 takes the box out of the tab order. */
  tabIndex?: number;
}

export interface RowIconButtonProps {
  'aria-label': string;
  onPress: () => void;
  isDisabled?: boolean;
  /** Out of the tab order: reached from its row by arrow keys. */
  excludeFromTabOrder?: boolean;
  className?: string;
  children: ReactNode;
}

/** The controls a row is drawn with: the kit's own, or their still twins. */
export interface RowControls {
  Tooltip: ComponentType<TooltipProps>;
  Checkbox: ComponentType<RowCheckboxProps>;
  IconButton: ComponentType<RowIconButtonProps>;
}

/** The tooltip's trigger without the tooltip. */
function StillTooltip({ className, disabled, children }: TooltipProps) {
  if (disabled) return <>{children}</>;
  return (
    <div className={className ? `tooltip__trigger ${className}` : 'tooltip__trigger'} data-slot="tooltip-trigger" role="presentation">
      {children}
    </div>
  );
}

// The kit's visually hidden input, as it styles it.
const hiddenInput: CSSProperties = {
  border: 0,
  clipPath: 'inset(50%)',
  height: 1,
  margin: -1,
  overflow: 'hidden',
  padding: 0,
  position: 'absolute',
  width: 1,
  whiteSpace: 'nowrap',
};

function StillCheckbox({ checked, onChange, tabIndex, ...rest }: RowCheckboxProps) {
  const selected = checked || undefined;
  return (
    <div data-slot="checkbox" className="checkbox checkbox--primary" data-rac="" data-selected={selected}>
      <label data-slot="checkbox-content" data-react-aria-pressable="true" className="checkbox__content" data-rac="" data-selected={selected}>
        <span style={hiddenInput}>
          <input
            aria-label={rest['aria-label']}
            data-react-aria-pressable="true"
            tabIndex={tabIndex === -1 ? -1 : undefined}
            title=""
            type="checkbox"
            checked={checked}
            onChange={(event) => onChange(event.currentTarget.checked)}
          />
        </span>
        <span className="checkbox__control" data-slot="checkbox-control">
          <span aria-hidden="true" className="checkbox__indicator" data-slot="checkbox-indicator">
            <svg
              aria-hidden="true"
              data-slot="checkbox-default-indicator--checkmark"
              fill="none"
              role="presentation"
              stroke="currentColor"
              strokeDasharray="22"
              strokeDashoffset={checked ? '44' : '66'}
              strokeLinecap="round"
              strokeLinejoin="round"
              strokeWidth="2"
              viewBox="0 0 17 18"
            >
              <polyline points="1 9 7 14 15 4" />
            </svg>
          </span>
        </span>
      </label>
    </div>
  );
}

/** A small ghost icon button. */
function StillIconButton({ onPress, isDisabled, excludeFromTabOrder, className, children, ...rest }: RowIconButtonProps) {
  return (
    <button
      data-slot="button"
      className={`button button--icon-only button--sm button--ghost${className ? ` ${className}` : ''}`}
      data-rac=""
      type="button"
      tabIndex={isDisabled ? undefined : excludeFromTabOrder ? -1 : 0}
      data-disabled={isDisabled || undefined}
      disabled={isDisabled}
      data-react-aria-pressable="true"
      // Its label, and the data attributes a caller marks the live button with.
      {...rest}
      onClick={() => onPress()}
    >
      {children}
    </button>
  );
}

export const liveControls: RowControls = { Tooltip, Checkbox, IconButton };
export const stillControls: RowControls = { Tooltip: StillTooltip, Checkbox: StillCheckbox, IconButton: StillIconButton };

type HandOver = { row: HTMLElement; focusAt: number } | { row: HTMLElement; x: number; y: number; pointerType: string };

/**
 * The controls of one row: still ones until the pointer or the focus first comes to the row,
 * live ones from then on. `wakeProps` go on the row's element. The focus stays on the element
 * it went to, which the live controls draw in the same place, and a pointer resting where a
 * still control was is over the live one, whose tooltip then opens without another move.
 */
export function useLiveControls(): {
  controls: RowControls;
  wakeProps: { onPointerOver: (event: PointerEvent<HTMLElement>) => void; onFocus: (event: FocusEvent<HTMLElement>) => void };
} {
  const [live, setLive] = useState(false);
  const handOver = useRef<HandOver | null>(null);
  const wake = (to: HandOver) => {
    if (live) return;
    handOver.current = to;
    // At once, within the event: a press that follows the pointer's arrival lands on the live
    // controls, not on still ones being taken away under it. (A focus that the page's own
    // effects move here is taken over as soon as those effects have run.)
    flushSync(() => setLive(true));
  };
  useLayoutEffect(() => {
    const to = handOver.current;
    handOver.current = null;
    if (!live || !to || !to.row.isConnected) return;
    if ('focusAt' in to) {
      if (to.focusAt >= 0) to.row.querySelectorAll<HTMLElement>('*')[to.focusAt]?.focus({ preventScroll: true });
      return;
    }
    // The element under the resting pointer was taken away: the live one there is told the
    // pointer is over it, as a move would tell it.
    const under = document.elementFromPoint(to.x, to.y);
    if (!under || !to.row.contains(under)) return;
    under.dispatchEvent(
      new window.PointerEvent('pointerover', { bubbles: true, composed: true, pointerType: to.pointerType, isPrimary: true, clientX: to.x, clientY: to.y }),
    );
  }, [live]);
  return {
    controls: live ? liveControls : stillControls,
    wakeProps: {
      // Over, not enter: enter events are worked out from the element the pointer left, and
      // when that element was taken away under a resting pointer (the landing screen's button
      // when the columns come), the first move onto a row may bring none.
      onPointerOver: (event) => wake({ row: event.currentTarget, x: event.clientX, y: event.clientY, pointerType: event.pointerType }),
      onFocus: (event) => {
        const row = event.currentTarget;
        wake({ row, focusAt: event.target === row ? -1 : [...row.querySelectorAll('*')].indexOf(event.target) });
      },
    },
  };
}
