import type { ReactNode } from 'react';
import { useTranslate } from '../../kit/i18n/translate';
import { COLUMN_FRAMES, FileColumn, filesStore, LandingScreen, LoadBanner, LoadErrorPanel } from '../files';
import { GroupsPane, type ActiveDrag } from '../groups';
import { PropertiesPane } from '../properties';
import { useStagedReveal } from './useStagedReveal';

/**
 * A column's faint lift off the page: two unblurred shadows a pixel apart draw what a 2 px blur
 * draws at this strength. A blurred shadow is blurred again on every repaint that touches the
 * column, which without a GPU costs a full repaint of the window three times as much.
 */
const COLUMN_SHADOW = 'shadow-[0_1px_0_rgb(0_0_0/0.03),0_2px_0_rgb(0_0_0/0.01)]';

function Column({ children, label }: { children?: ReactNode; label?: string }) {
  return (
    <section
      aria-label={label}
      className={`flex min-h-0 min-w-0 flex-col overflow-hidden [contain:strict] rounded-xl border border-hairline-strong bg-panel ${COLUMN_SHADOW}`}
    >
      {children}
    </section>
  );
}

/** Landing, load banner, error panel or the three columns, by the state of the list. */
export function MainArea({ drag = null }: { drag?: ActiveDrag | null }) {
  const hasFiles = filesStore((s) => s.files.length > 0);
  // Only a load into an empty list changes what this shows: the columns are not drawn again
  // when a load into them ends.
  const loading = filesStore((s) => s.scanState !== null && s.files.length === 0);
  const lastError = filesStore((s) => s.lastError);
  const t = useTranslate();
  // The columns appear a part a frame: their frames, then (after the frame of the header's
  // buttons) the file column's header, its list, the properties and the groups.
  const parts = useStagedReveal(COLUMN_FRAMES, hasFiles);
  return (
    <main className="flex min-h-0 flex-1 flex-col">
      {lastError !== null && <LoadErrorPanel message={lastError} compact={hasFiles} />}
      {!hasFiles && !loading && lastError === null && <LandingScreen />}
      {!hasFiles && loading && <LoadBanner />}
      {hasFiles && (
        <div className="grid min-h-0 flex-1 gap-2 p-2" style={{ gridTemplateColumns: 'minmax(0,40fr) minmax(0,24fr) minmax(0,36fr)' }}>
          <Column label={t('files.column-title')}>
            <FileColumn withHeader={parts >= 3} withList={parts >= 4} />
          </Column>
          <Column label={t('properties.column-title')}>{parts >= 5 && <PropertiesPane />}</Column>
          <Column label={t('groups.column-title')}>
            {parts >= 6 && (
              <GroupsPane
                draggedPropertyType={drag?.kind === 'property' ? drag.type : null}
                draggedGroup={drag?.kind === 'group' ? { id: drag.sourceGroupId, dataType: drag.dataType } : null}
              />
            )}
          </Column>
        </div>
      )}
    </main>
  );
}
