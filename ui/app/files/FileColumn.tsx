import { Badge } from '../../kit/controls/Badge';
import { IconButton } from '../../kit/controls/Button';
import { Checkbox } from '../../kit/controls/Checkbox';
import { Tooltip } from '../../kit/controls/Tooltip';
import { useTranslate } from '../../kit/i18n/translate';
import { TrashIcon } from '../../kit/icons';
import { FileList } from './FileList';
import { filesStore, tickedCount } from './filesStore';

function FileColumnHeader() {
  const t = useTranslate();
  const listed = filesStore((s) => s.files.length);
  const ticked = filesStore(tickedCount);
  const all = listed > 0 && ticked === listed;
  const some = ticked > 0 && !all;
  return (
    <div className="flex h-11 shrink-0 items-center gap-2.5 border-b border-hairline px-3">
      <Tooltip content={t(all ? 'files.select-all-untick-tip' : 'files.select-all-tick-tip')} className="flex">
        <Checkbox
          aria-label={t('files.select-all-aria')}
          checked={all}
          indeterminate={some}
          onChange={() => filesStore.getState().toggleAllSelected()}
        />
      </Tooltip>
      <span className="text-sm font-semibold">{t('files.column-title')}</span>
      <Badge variant="muted" tabular>
        {some ? t('files.selected-of', { n: ticked, total: listed }) : t('files.count', { n: listed })}
      </Badge>
      <span className="ml-auto">
        <Tooltip
          placement="bottom"
          content={ticked > 0 ? t('files.remove-selected-tip', { n: ticked }) : t('files.remove-selected-tip-empty')}
        >
          <IconButton
            aria-label={t('files.remove-selected-aria', { n: ticked })}
            isDisabled={ticked === 0}
            onPress={() => filesStore.getState().removeSelected()}
          >
            <TrashIcon />
          </IconButton>
        </Tooltip>
      </span>
    </div>
  );
}

/** The column's header once `withHeader`, and its list once `withList`: each is a part to draw. */
export function FileColumn({ withHeader = true, withList = true }: { withHeader?: boolean; withList?: boolean }) {
  return (
    <>
      {withHeader && <FileColumnHeader />}
      {withList && <FileList />}
    </>
  );
}
