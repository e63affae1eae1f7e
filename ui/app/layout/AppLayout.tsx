import { DndContext, DragOverlay, PointerSensor, useDndContext, useSensor, useSensors, type DragStartEvent } from '@dnd-kit/core';
import { useEffect, useLayoutEffect, useState } from 'react';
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
import { dragFromSource, DragPreview, dropOnTarget, type ActiveDrag, type Grip } from '../groups';
import { SaveProgressDialog } from '../save';
import { ActionsModal } from '../actions';
import { createDragTargeting, eventPoint, TargetKeyboardSensor, type DragTargeting } from './dragTargeting';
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

/** Where a pointer press took hold of the dragged element, from its top left; none for a key. */
function gripOf(activator: Event): Grip | null {
  const point = eventPoint(activator);
  const source = activator.target instanceof Element ? activator.target.closest('[aria-roledescription]') : null;
  if (point === null || source === null) return null;
  const box = source.getBoundingClientRect();
  return { x: point.x - box.left, y: point.y - box.top };
}

/** Hands the drag context's drop targets to the targeting as they register. */
function DropTargetsFeed({ targeting }: { targeting: DragTargeting }) {
  const { droppableContainers } = useDndContext();
  useLayoutEffect(() => targeting.setTargets(droppableContainers.getEnabled()), [targeting, droppableContainers]);
  return null;
}

// The window's frame: header, main area and footer inside the drag context of the properties.
export function AppLayout() {
  const version = useProgramVersion();
  const [actionsOpen, setActionsOpen] = useState(false);
  useFormFollowsList();
  useOpenFilesShortcut();
  useDesktopDrop();
  const [drag, setDrag] = useState<ActiveDrag | null>(null);
  const [grip, setGrip] = useState<Grip | null>(null);
  const [targeting] = useState(() =>
    createDragTargeting((ended, target) => {
      setDrag(null);
      dropOnTarget(ended, target);
    }),
  );
  const sensors = useSensors(
    // A press that moves less than 4 px stays a click.
    useSensor(PointerSensor, { activationConstraint: { distance: 4 } }),
    useSensor(TargetKeyboardSensor, { coordinateGetter: targeting.coordinateGetter }),
  );
  const onDragStart = (event: DragStartEvent) => {
    const started = dragFromSource(event.active.data.current);
    targeting.start(event.activatorEvent, started);
    setGrip(gripOf(event.activatorEvent));
    setDrag(started);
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
        collisionDetection={targeting.collisionDetection}
        accessibility={dragAccessibility}
        onDragStart={onDragStart}
        onDragEnd={targeting.end}
        onDragCancel={targeting.cancel}
      >
        <DropTargetsFeed targeting={targeting} />
        <div className="flex h-full flex-col overflow-hidden bg-app text-ink">
          <Header onOpenActions={() => setActionsOpen(true)} />
          <MainArea drag={drag} />
          <SaveProgressDialog />
          <ActionsModal open={actionsOpen} onClose={() => setActionsOpen(false)} />
          <Footer version={version} />
        </div>
        <DragOverlay dropAnimation={null}>{drag && <DragPreview drag={drag} grip={grip} />}</DragOverlay>
      </DndContext>
    </UpdateBridgeProvider>
  );
}
