import type { SVGProps } from 'react';

type IconProps = SVGProps<SVGSVGElement> & { size?: number };

function base({ size = 16, ...rest }: IconProps): SVGProps<SVGSVGElement> {
  return {
    width: size,
    height: size,
    viewBox: '0 0 24 24',
    fill: 'none',
    stroke: 'currentColor',
    strokeWidth: 2,
    strokeLinecap: 'round',
    strokeLinejoin: 'round',
    'aria-hidden': true,
    focusable: false,
    ...rest,
  };
}

export function SunIcon(props: IconProps) {
  return (
    <svg {...base(props)}>
      <circle cx="12" cy="12" r="4" />
      <path d="M12 2v2M12 20v2M4.93 4.93l1.41 1.41M17.66 17.66l1.41 1.41M2 12h2M20 12h2M4.93 19.07l1.41-1.41M17.66 6.34l1.41-1.41" />
    </svg>
  );
}

export function MoonIcon(props: IconProps) {
  return (
    <svg {...base(props)}>
      <path d="M20.985 12.486a9 9 0 1 1-9.473-9.472c.405-.022.617.46.402.803a6 6 0 0 0 8.268 8.268c.344-.215.825-.004.803.401" />
    </svg>
  );
}

function path(...ds: string[]) {
  return function Icon(props: IconProps) {
    return (
      <svg {...base(props)}>
        {ds.map((d) => (
          <path key={d} d={d} />
        ))}
      </svg>
    );
  };
}

export const ChevronUpIcon = path('m18 15-6-6-6 6');
export const ChevronDownIcon = path('m6 9 6 6 6-6');
export const ChevronLeftIcon = path('m15 18-6-6 6-6');
export const ChevronRightIcon = path('m9 18 6-6-6-6');
export const ArrowRightIcon = path('M5 12h14M13 6l6 6-6 6');
export const XIcon = path('M18 6 6 18M6 6l12 12');
export const FolderIcon = path(
  'M20 20a2 2 0 0 0 2-2V8a2 2 0 0 0-2-2h-7.9a2 2 0 0 1-1.69-.9L9.6 3.9A2 2 0 0 0 7.93 3H4a2 2 0 0 0-2 2v13a2 2 0 0 0 2 2Z',
);
export const FilePlusIcon = path('M15 2H6a2 2 0 0 0-2 2v16a2 2 0 0 0 2 2h12a2 2 0 0 0 2-2V7zM14 2v4a2 2 0 0 0 2 2h4M12 12v6M9 15h6');
export const TrashIcon = path('M3 6h18M19 6v14a2 2 0 0 1-2 2H7a2 2 0 0 1-2-2V6M8 6V4a2 2 0 0 1 2-2h4a2 2 0 0 1 2 2v2M10 11v6M14 11v6');
export const AlertIcon = path('M12 9v4M12 17h.01M10.29 3.86 1.82 18a2 2 0 0 0 1.71 3h16.94a2 2 0 0 0 1.71-3L13.71 3.86a2 2 0 0 0-3.42 0Z');
export const CheckCircleIcon = path('M22 11.08V12a10 10 0 1 1-5.93-9.14M22 4 12 14.01l-3-3');
export const WandIcon = path('m15 4-1 1M19 8l-1 1M21 3 3 21M17 3v4M15 5h4M8 3v2M7 4h2');
export const FilmIcon = path('M3 3h18v18H3zM7 3v18M17 3v18M3 7.5h4M3 12h18M3 16.5h4M17 7.5h4M17 16.5h4');

export function SearchIcon(props: IconProps) {
  return (
    <svg {...base(props)}>
      <circle cx="11" cy="11" r="7" />
      <path d="m21 21-4.3-4.3" />
    </svg>
  );
}

/** Both chevrons: a sortable column that is not sorted. */
export function SortIcon({ dir, ...props }: IconProps & { dir?: 'asc' | 'desc' }) {
  return (
    <svg {...base(props)}>
      <path d="m7 9 5-5 5 5" opacity={dir === 'desc' ? 0 : dir === 'asc' ? 1 : 0.35} />
      <path d="m7 15 5 5 5-5" opacity={dir === 'asc' ? 0 : dir === 'desc' ? 1 : 0.35} />
    </svg>
  );
}

// Notification tray and update prompts.
export const BellIcon = path('M6 8a6 6 0 0 1 12 0c0 7 3 9 3 9H3s3-2 3-9M10.3 21a1.94 1.94 0 0 0 3.4 0');
export const InfoIcon = path('M12 2a10 10 0 1 0 0 20 10 10 0 0 0 0-20zM12 16v-4M12 8h.01');
export const ExternalLinkIcon = path('M15 3h6v6M10 14 21 3M18 13v6a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2V8a2 2 0 0 1 2-2h6');
export const DownloadIcon = path('M21 15v4a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2v-4M7 10l5 5 5-5M12 15V3');
export const PlusIcon = path('M12 5v14M5 12h14');
/** Three lines: the handle a step is dragged by. */
export const GripLinesIcon = path('M4 7h16M4 12h16M4 17h16');
export const CopyIcon = path(
  'M11 9h8a2 2 0 0 1 2 2v8a2 2 0 0 1-2 2h-8a2 2 0 0 1-2-2v-8a2 2 0 0 1 2-2z',
  'M5 15H4a2 2 0 0 1-2-2V4a2 2 0 0 1 2-2h9a2 2 0 0 1 2 2v1',
);
export const PlayIcon = path('M6 4l14 8-14 8z');
export const SquaresIcon = path('M3 3h7v7H3z', 'M14 3h7v7h-7z', 'M3 14h7v7H3z', 'M14 14h7v7h-7z');
export const LayersIcon = path('m12 2 10 5-10 5L2 7z', 'm2 12 10 5 10-5', 'm2 17 10 5 10-5');
export const DiskIcon = path('M19 21H5a2 2 0 0 1-2-2V5a2 2 0 0 1 2-2h11l5 5v11a2 2 0 0 1-2 2z', 'M17 21v-8H7v8', 'M7 3v5h8');
export const MusicNoteIcon = path('M9 18V5l12-2v13', 'M9 18a3 3 0 1 1-6 0 3 3 0 0 1 6 0z', 'M21 16a3 3 0 1 1-6 0 3 3 0 0 1 6 0z');
