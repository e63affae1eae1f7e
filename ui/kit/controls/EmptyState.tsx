import { EmptyState as HeroEmptyState } from '@heroui/react';
import type { ReactNode } from 'react';

export interface EmptyStateProps {
  glyph?: ReactNode;
  title?: ReactNode;
  body?: ReactNode;
  cta?: ReactNode;
  variant?: 'quiet' | 'prompt';
}

export function EmptyState({ glyph, title, body, cta, variant = 'prompt' }: EmptyStateProps) {
  if (variant === 'quiet') {
    return (
      <HeroEmptyState className="flex h-full flex-col items-center justify-center gap-2 p-6 text-center">
        {glyph && <div className="text-3xl text-ink-muted opacity-60">{glyph}</div>}
        {title && <div className="text-base font-semibold text-ink">{title}</div>}
        {body && <div className="max-w-[28rem] text-sm text-ink-muted">{body}</div>}
        {cta && <div className="mt-2">{cta}</div>}
      </HeroEmptyState>
    );
  }
  return (
    <HeroEmptyState className="flex flex-col items-center gap-3 rounded-2xl border border-dashed border-line-strong bg-panel/50 p-8 text-center">
      {glyph && (
        <div className="grid size-12 place-items-center rounded-full bg-accent/15 text-xl text-accent">{glyph}</div>
      )}
      {title && <div className="text-lg font-semibold text-ink">{title}</div>}
      {body && <div className="max-w-[28rem] text-sm text-ink-muted">{body}</div>}
      {cta && <div className="mt-1">{cta}</div>}
    </HeroEmptyState>
  );
}
