import { useCallback, useEffect, useState, type MouseEvent } from 'react';
import { clickInList, emptyListSelection, pruneListSelection, selectAllInList, type ListSelection } from '../../kit/listSelection';

export interface ListSelectionApi {
  selected: ReadonlySet<string>;
  /** True when the click changed the selection; false leaves it to the caller. */
  onClick: (id: string, event: Pick<MouseEvent, 'shiftKey' | 'ctrlKey' | 'metaKey'>) => boolean;
  selectAll: () => void;
  clear: () => void;
}

export function useListSelection(order: readonly string[]): ListSelectionApi {
  const [selection, setSelection] = useState<ListSelection>(emptyListSelection);
  useEffect(() => setSelection((current) => pruneListSelection(current, order)), [order]);
  const onClick = useCallback<ListSelectionApi['onClick']>(
    (id, event) => {
      const result = clickInList(selection, id, event, order);
      setSelection(result.selection);
      return result.handled;
    },
    [selection, order],
  );
  const selectAll = useCallback(() => setSelection(selectAllInList(order)), [order]);
  const clear = useCallback(() => setSelection(emptyListSelection), []);
  return { selected: selection.selected, onClick, selectAll, clear };
}
