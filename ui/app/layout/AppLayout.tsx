import { DndContext, DragOverlay, KeyboardSensor, PointerSensor, useSensor, useSensors, type DragEndEvent, type DragStartEvent } from '@dnd-kit/core';
import { useEffect, useState } from 'react';
import { getAppVersion } from '../../kit/bridge';
import { DragPreview } from '../groups/DragPreview';
import { dragFromSource, dropOnTarget, type ActiveDrag } from '../groups/dragRules';
import { Footer } from './Footer';
import { Header } from './Header';
import { MainArea } from './MainArea';
import { useFormFollowsList } from './useFormFollowsList';
import { useDesktopDrop, useOpenFilesShortcut } from './useWindowInputs';

export const FALLBACK_VERSION = '0.0.0';

/** The program's version for the footer, "0.0.0" when the shell cannot tell. */
function useProgramVersion(): string {
  const [version, setVersion] = useState('');
  useEffect(() => {
    let gone = false;
    getAppVersion()
      .catch(() => FALLBACK_VERSION)
      .then((v) => {
        if (!gone) setVersion(v);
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
  return (
    <DndContext sensors={sensors} onDragStart={onDragStart} onDragEnd={onDragEnd} onDragCancel={() => setDrag(null)}>
      <div className="flex h-full flex-col overflow-hidden bg-app text-ink">
        <Header />
        <MainArea drag={drag} />
        <Footer version={version} />
      </div>
      <DragOverlay dropAnimation={null}>{drag && <DragPreview drag={drag} />}</DragOverlay>
    </DndContext>
  );
}
