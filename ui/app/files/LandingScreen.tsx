import { useEffect, useRef, type CSSProperties } from 'react';
import { Button } from '../../kit/controls/Button';
import { startBreathing } from '../../kit/breathing';
import { useTranslate } from '../../kit/i18n/translate';
import { FilePlusIcon, FolderIcon } from '../../kit/icons';
import { addFilesFromDialog, addFolderFromDialog } from './addSources';

function Glow({ rgb, alpha, size, style }: { rgb: string; alpha: number; size: string; style: CSSProperties }) {
  const stops = [1, 0.72, 0.38, 0.14, 0].map((k, i) => `rgb(${rgb} / ${(alpha * k).toFixed(3)}) ${i * 25}%`);
  return (
    <div
      className="absolute rounded-full"
      style={{ ...style, width: size, height: size, background: `radial-gradient(closest-side, ${stops.join(', ')})` }}
    />
  );
}

export function LandingScreen() {
  const t = useTranslate();
  const glow = useRef<HTMLDivElement>(null);
  useEffect(() => (glow.current ? startBreathing(glow.current) : undefined), []);
  return (
    <div className="relative flex flex-1 items-center justify-center overflow-hidden p-6">
      {/* The glows are soft radial gradients: they look like blurred discs but are painted once,
          with no blur filter to run again whenever something above them changes. */}
      <div aria-hidden className="pointer-events-none absolute inset-0">
        <Glow rgb="0 122 255" alpha={0.25} style={{ top: 'calc(18% - 7rem)', left: 'calc(26% - 7rem)' }} size="32rem" />
        <Glow rgb="139 92 246" alpha={0.2} style={{ top: 'calc(38% - 7rem)', right: 'calc(24% - 7rem)' }} size="30rem" />
        <Glow rgb="45 212 191" alpha={0.2} style={{ bottom: 'calc(14% - 7rem)', left: 'calc(40% - 7rem)' }} size="29rem" />
      </div>
      <div className="relative flex w-full max-w-[28rem] flex-col items-center rounded-3xl border border-hairline-strong bg-panel/85 px-8 py-10 text-center shadow-[0_24px_60px_-20px_rgb(0_0_0/0.35)]">
        <div ref={glow} className="k-breathe grid size-16 place-items-center rounded-full bg-accent/15 text-accent">
          <FolderIcon size={28} />
        </div>
        <div className="mt-5 text-[11px] font-medium tracking-[0.22em] text-ink-muted uppercase">{t('app.studio-name')}</div>
        <h1 className="mt-2 text-2xl font-semibold tracking-tight">{t('app.tagline')}</h1>
        <p className="mt-3 text-sm leading-relaxed text-ink-muted">{t('app.description')}</p>
        <div className="mt-7 flex flex-wrap justify-center gap-2">
          <Button variant="primary" size="md" onPress={() => void addFolderFromDialog()}>
            <FolderIcon />
            {t('header.add-folder')}
          </Button>
          <Button variant="secondary" size="md" onPress={() => void addFilesFromDialog()}>
            <FilePlusIcon />
            {t('header.add-files')}
          </Button>
        </div>
        <div className="mt-5 text-xs text-ink-muted">{t('app.drop-hint')}</div>
      </div>
    </div>
  );
}
