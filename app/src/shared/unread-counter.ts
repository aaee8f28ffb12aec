import { createStore, useStore, type Store } from "../core/frame/store";

/** A whole number ≥ 0; anything else counts as 0. */
export function toUnreadCount(value: unknown): number {
  return typeof value === "number" && Number.isFinite(value) && value > 0 ? Math.floor(value) : 0;
}

const count = createStore(0);

/**
 * Support replies the buyer has not seen. The chat writes it; the mobile tab
 * bar and the account page read it for their red dots.
 */
export const UnreadCounter: Store<number> = {
  get: count.get,
  set: (value: unknown) => count.set(toUnreadCount(value)),
  subscribe: count.subscribe,
};

export function useUnreadCount(): number {
  return useStore(UnreadCounter);
}
