import { createStore, useStore } from "./store";

// The purchase page puts its product title here for the mobile header.
const titleOverride = createStore<string | null>(null);

export const PageTitleOverride = {
  get: titleOverride.get,
  subscribe: titleOverride.subscribe,
  /** A text that is blank after trimming counts as no title. */
  set(text: string | null | undefined) {
    titleOverride.set(text && text.trim() ? text : null);
  },
  clear() {
    titleOverride.set(null);
  },
};

export function usePageTitleOverride(): string | null {
  return useStore(titleOverride);
}
