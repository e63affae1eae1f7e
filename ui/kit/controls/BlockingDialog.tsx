import type { ReactNode, Ref } from 'react';
import { KeyboardHold } from './KeyboardHold';

/**
 * A dialog that blocks the whole page until it is answered: a dimmed overlay under it, the
 * keyboard held inside it, and a panel 420 px wide. `layer` is the overlay's stacking class
 * (the update dialog sits above the channel's).
 */
export function BlockingDialog({
  testId,
  layer,
  labelledBy,
  dialogRef,
  children,
}: {
  testId: string;
  layer: 'z-50' | 'z-[60]';
  labelledBy: string;
  dialogRef: Ref<HTMLDivElement>;
  children: ReactNode;
}) {
  return (
    <div className={`fixed inset-0 ${layer} grid place-items-center bg-black/60 backdrop-blur-sm`} data-testid={testId}>
      <KeyboardHold>
        <div
          ref={dialogRef}
          role="dialog"
          aria-modal="true"
          aria-labelledby={labelledBy}
          tabIndex={-1}
          className="flex w-[420px] max-w-[calc(100vw-2rem)] flex-col gap-4 rounded-2xl border border-hairline bg-panel p-6 text-ink shadow-2xl outline-none"
        >
          {children}
        </div>
      </KeyboardHold>
    </div>
  );
}
