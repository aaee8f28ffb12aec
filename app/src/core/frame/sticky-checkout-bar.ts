import { createStore, useStore } from "./store";

// How many sticky checkout bars are mounted; the mobile tab bar hides while any is.
const shownBars = createStore(0);

/** Called by a sticky checkout bar when it appears; returns the call for when it goes. */
export function raiseStickyCheckoutBar(): () => void {
  shownBars.set(shownBars.get() + 1);
  let lowered = false;
  return () => {
    if (lowered) return;
    lowered = true;
    shownBars.set(Math.max(0, shownBars.get() - 1));
  };
}

export function useStickyCheckoutBarShown(): boolean {
  return useStore(shownBars) > 0;
}
