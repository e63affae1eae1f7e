import type { CSSProperties } from 'react';
import { useTranslate } from '../../kit/i18n/translate';
import { fieldLabel } from '../form';
import type { ActiveDrag } from './dragRules';
import { MusicNoteIcon } from '../../kit/icons';
import { groupsStore } from './groupsStore';

/** Where the pointer took hold of the dragged element, from its top left. */
export interface Grip {
  x: number;
  y: number;
}

/**
 * Places the preview in the box that moves with the drag (the dragged element's box): at the
 * point the pointer took hold of, so that it stays under the pointer over every column, or, for
 * a drag by the keyboard, in the middle, which is the point the keyboard steps onto a target.
 */
function placement(grip: Grip | null): CSSProperties {
  return grip
    ? { position: 'absolute', left: grip.x, top: grip.y, transform: 'translate(-14px, -50%)' }
    : { position: 'absolute', left: '50%', top: '50%', transform: 'translate(-50%, -50%)' };
}

/** What follows the pointer while a property or a group is dragged. */
export function DragPreview({ drag, grip }: { drag: ActiveDrag; grip: Grip | null }) {
  const t = useTranslate();
  const groupName = groupsStore((s) => (drag.kind === 'group' ? s.groups.find((g) => g.id === drag.sourceGroupId)?.name : undefined));
  const text =
    drag.kind === 'group'
      ? (groupName ?? t('drag.group-fallback'))
      : drag.fields.length === 1
        ? fieldLabel(drag.fields[0]!)
        : t('drag.multi-count', { n: drag.fields.length });
  return (
    <div style={placement(grip)} className="w-max">
      <div
        data-testid="drag-preview"
        className="inline-flex max-w-[16rem] cursor-grabbing items-center gap-1.5 rounded-lg border border-accent/60 bg-panel px-2.5 py-1.5 text-[13px] font-medium text-ink shadow-lg"
      >
        {drag.kind === 'group' && <MusicNoteIcon size={14} className="shrink-0 text-accent" />}
        <span className="truncate">{text}</span>
      </div>
    </div>
  );
}
