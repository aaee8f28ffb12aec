// A page-wide counter bumped whenever logical variants change outside the
// section that shows them (a move dialog of the category panel), so that
// every open variants section reloads.
import { useSyncExternalStore } from "react";

let revision = 0;
const listeners = new Set<() => void>();

export function bumpVariantsRevision() {
  revision += 1;
  for (const listener of listeners) listener();
}

function subscribe(listener: () => void) {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

export function useVariantsRevision(): number {
  return useSyncExternalStore(subscribe, () => revision);
}
