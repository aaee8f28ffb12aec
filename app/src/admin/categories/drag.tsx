// The panel's drag lists: categories and each category's subcategories sort
// by pointer or keyboard (a grip, then space and the arrow keys), and a row
// dragged over a drop zone hands itself to that zone's action instead.
import {
  closestCenter,
  KeyboardSensor,
  PointerSensor,
  pointerWithin,
  useDroppable,
  useSensor,
  useSensors,
  type CollisionDetection,
} from "@dnd-kit/core";
import { sortableKeyboardCoordinates, useSortable } from "@dnd-kit/sortable";
import { CSS } from "@dnd-kit/utilities";
import type { CSSProperties, ReactNode } from "react";

export type DragKind = "cat" | "sub" | "lv";

/**
 * Drag ids are "cat:7", "sub:12" or "lv:3" (a logical variant); zones are "demote:7", "promote",
 * "mergesub:7", "movevar-sub:12" and "movevar-cat:7".
 */
export function dragId(kind: DragKind, id: number) {
  return `${kind}:${id}`;
}

export function parseDragId(id: string | number): { kind: string; id: number } {
  const [kind = "", number = ""] = String(id).split(":");
  return { kind, id: Number(number) };
}

const ZONES_FOR: Record<string, string[]> = {
  cat: ["demote:"],
  sub: ["promote", "mergesub:"],
  lv: ["movevar-sub:", "movevar-cat:"],
};

/** Zones under the pointer first; otherwise the nearest row of the same list. */
export const dragCollisions: CollisionDetection = (args) => {
  const kind = parseDragId(args.active.id).kind;
  const zones = args.droppableContainers.filter((c) =>
    (ZONES_FOR[kind] ?? []).some((prefix) => String(c.id).startsWith(prefix)),
  );
  const inZone = pointerWithin({ ...args, droppableContainers: zones });
  if (inZone.length) return inZone;
  const peers = args.droppableContainers.filter((c) => String(c.id).startsWith(`${kind}:`));
  return closestCenter({ ...args, droppableContainers: peers });
};

export function useDragSensors() {
  return useSensors(
    useSensor(PointerSensor, { activationConstraint: { distance: 4 } }),
    useSensor(KeyboardSensor, { coordinateGetter: sortableKeyboardCoordinates }),
  );
}

/** A sortable row; `grip` gets the handle's props (only the grip starts a drag). */
export function SortableRow(props: {
  id: string;
  className?: string;
  gripLabel: string;
  children: (grip: ReactNode) => ReactNode;
}) {
  const { attributes, listeners, setNodeRef, setActivatorNodeRef, transform, transition, isDragging } =
    useSortable({ id: props.id });
  const style: CSSProperties = { transform: CSS.Translate.toString(transform), transition };
  const grip = (
    <button
      type="button"
      ref={setActivatorNodeRef}
      className="cat-grip"
      aria-label={props.gripLabel}
      title={props.gripLabel}
      {...attributes}
      {...listeners}
    >
      ⠿
    </button>
  );
  return (
    <div ref={setNodeRef} style={style} className={props.className} data-dragging={isDragging || undefined}>
      {props.children(grip)}
    </div>
  );
}

export function DropZone(props: { id: string; className?: string; children: ReactNode }) {
  const { setNodeRef, isOver } = useDroppable({ id: props.id });
  return (
    <div ref={setNodeRef} className={props.className} data-hot={isOver || undefined}>
      {props.children}
    </div>
  );
}
