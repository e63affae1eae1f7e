import { Modal as HeroModal } from '@heroui/react';
import { useRef, type ReactNode } from 'react';
import { useOpeningFocus } from '../openingFocus';

export interface ModalProps {
  open: boolean;
  onClose?: () => void;
  title?: ReactNode;
  /** A muted paragraph under the title. */
  description?: ReactNode;
  children?: ReactNode;
  footer?: ReactNode;
  size?: 'sm' | 'md' | 'lg' | 'xl';
  closeLabel?: string;
  showCloseButton?: boolean;
}

/**
 * A dialog that Escape and its close button close; a press outside does not. It opens with the
 * focus on its first control.
 */
export function Modal({
  open,
  onClose,
  title,
  description,
  children,
  footer,
  size = 'sm',
  closeLabel = 'Close',
  showCloseButton = true,
}: ModalProps) {
  const xl = size === 'xl';
  const marker = useRef<HTMLSpanElement>(null);
  useOpeningFocus(marker, open);
  return (
    <HeroModal.Backdrop
      isOpen={open}
      isDismissable={false}
      onOpenChange={(next) => {
        if (!next) onClose?.();
      }}
    >
      <HeroModal.Container size={xl ? 'lg' : size} className={xl ? 'sm:w-full sm:px-[2vw]' : undefined}>
        <HeroModal.Dialog className={xl ? 'max-w-[1680px]' : undefined}>
          <span ref={marker} hidden />
          {showCloseButton && <HeroModal.CloseTrigger aria-label={closeLabel} />}
          {(title || description) && (
            <HeroModal.Header>
              {title && <HeroModal.Heading>{title}</HeroModal.Heading>}
              {description && <p className="text-sm text-muted">{description}</p>}
            </HeroModal.Header>
          )}
          <HeroModal.Body>{children}</HeroModal.Body>
          {footer && <HeroModal.Footer>{footer}</HeroModal.Footer>}
        </HeroModal.Dialog>
      </HeroModal.Container>
    </HeroModal.Backdrop>
  );
}
