import type { SVGProps } from 'react';

const stroke = (size: number): SVGProps<SVGSVGElement> => ({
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
});

export const PlusIcon = ({ size = 16 }: { size?: number }) => (
  <svg {...stroke(size)}>
    <path d="M12 5v14M5 12h14" />
  </svg>
);

/** Three lines: the handle a step is dragged by. */
export const GripLinesIcon = ({ size = 16 }: { size?: number }) => (
  <svg {...stroke(size)}>
    <path d="M4 7h16M4 12h16M4 17h16" />
  </svg>
);

export const CopyIcon = ({ size = 16 }: { size?: number }) => (
  <svg {...stroke(size)}>
    <rect x="9" y="9" width="12" height="12" rx="2" />
    <path d="M5 15H4a2 2 0 0 1-2-2V4a2 2 0 0 1 2-2h9a2 2 0 0 1 2 2v1" />
  </svg>
);

export const PlayIcon = ({ size = 16 }: { size?: number }) => (
  <svg {...stroke(size)}>
    <path d="M6 4l14 8-14 8z" />
  </svg>
);
