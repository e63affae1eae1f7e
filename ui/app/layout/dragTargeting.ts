// Where a drag of the drag context is: the target under the pointer, or the one the keyboard
// stepped to. The target is worked out from the page as it is at that moment (never from the
// drag preview's measured box, which sits wherever the row was gripped, nor from the last frame
// the context drew, which a quick hand outruns), so a drop lands where the pointer lets go, and
// every drag that starts ends here, however quickly it is let go.
import {
  KeyboardSensor,
  type CollisionDetection,
  type DroppableContainer,
  type KeyboardCoordinateGetter,
  type KeyboardSensorProps,
} from '@dnd-kit/core';
import { arrowStep, inPageOrder, stepTarget, targetAtPoint, targetTakes, type ActiveDrag, type TargetEntry } from '../groups';

interface Point {
  x: number;
  y: number;
}

export interface DragTargeting {
  /** The drag context's collision detection: the target under the pointer, or the keyboard's. */
  collisionDetection: CollisionDetection;
  /** The keyboard drag's steps: from target to target, each brought into view. */
  coordinateGetter: KeyboardCoordinateGetter;
  /** The drag context's drop targets, as they register. */
  setTargets(targets: readonly DroppableContainer[]): void;
  /** A drag starts, by a press of the pointer or by a key. */
  start(activator: Event, drag: ActiveDrag | null): void;
  /** The drag is let go: the drop goes to the target under the pointer, or the keyboard's. */
  end(): void;
  /** The drag is called off. */
  cancel(): void;
}

const entry = (c: DroppableContainer): TargetEntry => ({ id: String(c.id), node: c.node.current, data: c.data.current });

/** The pointer's position carried by an event, when it has one. */
export function eventPoint(event: Event | null): Point | null {
  if (event === null || !('clientX' in event) || !('clientY' in event)) return null;
  const { clientX, clientY } = event as MouseEvent;
  return typeof clientX === 'number' && typeof clientY === 'number' ? { x: clientX, y: clientY } : null;
}

/**
 * Targeting for one drag context; `settle` receives each drag as it ends, with the data of the
 * target it was let go on (none when it was let go elsewhere or called off).
 */
export function createDragTargeting(settle: (drag: ActiveDrag | null, target: unknown) => void): DragTargeting {
  let targets: readonly DroppableContainer[] = [];
  let running: { drag: ActiveDrag | null; pointer: Point | null } | null = null;
  let stepped: string | null = null;

  const entries = () => targets.map(entry);
  const at = ({ x, y }: Point) => targetAtPoint(document.elementsFromPoint(x, y), entries());
  const follow = (event: PointerEvent) => {
    if (running) running.pointer = { x: event.clientX, y: event.clientY };
  };
  // A release the drag context had no answer for: it came before the context had taken the
  // drag in (a flick, let go within the frame it started in), and the context then ends the drag
  // without a word. These run after the context's own handlers, which end or cancel a drag
  // they know of first.
  const unansweredEnd = () => finish(true);
  const unansweredCancel = () => finish(false);
  const listen = (on: boolean) => {
    const change = on ? window.addEventListener.bind(window) : window.removeEventListener.bind(window);
    // Captured at the window: the release that ends the drag is seen before the context handles it.
    change('pointermove', follow, true);
    change('pointerup', follow, true);
    change('pointerup', unansweredEnd);
    change('pointercancel', unansweredCancel);
  };
  const finish = (drop: boolean) => {
    if (running === null) return;
    const { drag, pointer } = running;
    running = null;
    listen(false);
    const hit = !drop ? null : pointer !== null ? at(pointer) : (entries().find((t) => t.id === stepped) ?? null);
    stepped = null;
    settle(drag, hit?.data);
  };

  return {
    collisionDetection: ({ droppableContainers, pointerCoordinates }) => {
      targets = droppableContainers;
      const hit = pointerCoordinates ? at(pointerCoordinates) : entries().find((t) => t.id === stepped);
      const container = hit ? droppableContainers.find((c) => String(c.id) === hit.id) : undefined;
      return container ? [{ id: container.id, data: { droppableContainer: container, value: 0 } }] : [];
    },

    coordinateGetter: (event, { context }) => {
      const step = arrowStep(event.code);
      const rect = context.collisionRect;
      if (step === null || rect === null) return undefined;
      const order = inPageOrder(context.droppableContainers.getEnabled().map(entry)).filter((t) => targetTakes(running?.drag ?? null, t.data));
      const id = stepTarget(
        order.map((t) => t.id),
        stepped,
        step,
      );
      const node = order.find((t) => t.id === id)?.node;
      if (!node) return undefined;
      stepped = id;
      node.scrollIntoView({ block: 'nearest', inline: 'nearest' });
      // The preview's middle goes to the target's middle.
      const box = node.getBoundingClientRect();
      return { x: box.left + box.width / 2 - rect.width / 2, y: box.top + box.height / 2 - rect.height / 2 };
    },

    setTargets: (list) => {
      targets = list;
    },

    start: (activator, drag) => {
      if (running !== null) listen(false);
      stepped = null;
      running = { drag, pointer: eventPoint(activator) };
      if (running.pointer !== null) listen(true);
    },

    end: () => finish(true),
    cancel: () => finish(false),
  };
}

/**
 * The keyboard sensor, moving by its coordinate getter alone. The getter brings each target into
 * view itself; the sensor's own scrolling of the boxes around the drag (meant for steps within
 * one scrolling list) would scroll the wrong column and move the preview off the target.
 */
export class TargetKeyboardSensor extends KeyboardSensor {
  constructor(props: KeyboardSensorProps) {
    const { context } = props;
    super({
      ...props,
      context: {
        get current() {
          return { ...context.current, scrollableAncestors: [] };
        },
      } as typeof context,
    });
  }
}
