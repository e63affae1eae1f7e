import { DndContext, DragOverlay, KeyboardSensor, PointerSensor, useSensor, useSensors, type DragEndEvent, type DragStartEvent } from '@dnd-kit/core';
import { useEffect, useState } from 'react';
import { ForceUpdateDialog } from '../../channel/ForceUpdateDialog';
import { channelStore } from '../../channel/channelStore';
import { isForceUpdateRequired } from '../../channel/rules';
import { startChannel } from '../../channel/startChannel';
import { getAppVersion } from '../../kit/bridge';
import { useDragAccessibility } from '../../kit/dragAccessibility';
import { localeStore } from '../../kit/i18n/localeStore';
import { closeMainWindow } from '../../kit/shellNet';
import { UpdateBridgeProvider, UpdateStatusSync } from '../../kit/update/UpdateBridgeProvider';
import { UpdateModal } from '../../kit/update/UpdateModal';
import { updateManager } from '../../kit/update/updateManager';
import { dragFromSource, DragPreview, dropOnTarget, type ActiveDrag } from '../groups';
import { SaveProgressDialog } from '../save';
import { ActionsModal } from '../actions';
import { Footer } from './Footer';
import { Header } from './Header';
import { MainArea } from './MainArea';
import { useFormFollowsList } from './useFormFollowsList';
import { useDesktopDrop, useOpenFilesShortcut } from './useWindowInputs';

export const FALLBACK_VERSION = '0.0.0';

/** The program's version for the footer, "0.0.0" when the shell cannot tell; the channel starts with it. */
function useProgramVersion(): string {
  const [version, setVersion] = useState('');
  useEffect(() => {
    let gone = false;
    getAppVersion()
      .catch(() => FALLBACK_VERSION)
      .then((v) => {
        if (gone) return;
        setVersion(v);
        startChannel(v, localeStore.getState().locale);
      });
    return () => {
      gone = true;
    };
  }, []);
  return version;
}

// The window's frame: header, main area and footer inside the drag context of the properties.
export function AppLayout() {
  const version = useProgramVersion();
  const [actionsOpen, setActionsOpen] = useState(false);
  useFormFollowsList();
  useOpenFilesShortcut();
  useDesktopDrop();
  const sensors = useSensors(
    // A press that moves less than 4 px stays a click.
    useSensor(PointerSensor, { activationConstraint: { distance: 4 } }),
    useSensor(KeyboardSensor),
  );
  const [drag, setDrag] = useState<ActiveDrag | null>(null);
  const onDragStart = (event: DragStartEvent) => setDrag(dragFromSource(event.active.data.current));
  const onDragEnd = (event: DragEndEvent) => {
    setDrag(null);
    dropOnTarget(dragFromSource(event.active.data.current), event.over?.data.current);
  };
  const forced = channelStore(isForceUpdateRequired);
  const dragAccessibility = useDragAccessibility();
  return (
    <UpdateBridgeProvider bridge={updateManager}>
      <UpdateStatusSync />
      <UpdateModal forced={forced} />
      <ForceUpdateDialog onQuit={closeMainWindow} />
      <DndContext
        sensors={sensors}
        accessibility={dragAccessibility}
        onDragStart={onDragStart}
        onDragEnd={onDragEnd}
        onDragCancel={() => setDrag(null)}
      >
        <div className="flex h-full flex-col overflow-hidden bg-app text-ink">
          <Header onOpenActions={() => setActionsOpen(true)} />
          <MainArea drag={drag} />
          <SaveProgressDialog />
          <ActionsModal open={actionsOpen} onClose={() => setActionsOpen(false)} />
          <Footer version={version} />
        </div>
        <DragOverlay dropAnimation={null}>{drag && <DragPreview drag={drag} />}</DragOverlay>
      </DndContext>
    </UpdateBridgeProvider>
  );
}
