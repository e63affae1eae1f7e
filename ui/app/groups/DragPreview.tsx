import { useTranslate } from '../../kit/i18n/translate';
import { fieldLabel } from '../form';
import type { ActiveDrag } from './dragRules';
import { MusicNoteIcon } from '../../kit/icons';
import { groupsStore } from './groupsStore';

/** What follows the pointer while a property or a group is dragged. */
export function DragPreview({ drag }: { drag: ActiveDrag }) {
  const t = useTranslate();
  const groupName = groupsStore((s) => (drag.kind === 'group' ? s.groups.find((g) => g.id === drag.sourceGroupId)?.name : undefined));
  const text =
    drag.kind === 'group'
      ? (groupName ?? t('drag.group-fallback'))
      : drag.fields.length === 1
        ? fieldLabel(drag.fields[0]!)
        : t('drag.multi-count', { n: drag.fields.length });
  return (
    <div
      data-testid="drag-preview"
      className="inline-flex max-w-[16rem] cursor-grabbing items-center gap-1.5 rounded-lg border border-accent/60 bg-panel px-2.5 py-1.5 text-[13px] font-medium text-ink shadow-lg"
    >
      {drag.kind === 'group' && <MusicNoteIcon size={14} className="shrink-0 text-accent" />}
      <span className="truncate">{text}</span>
    </div>
  );
}
