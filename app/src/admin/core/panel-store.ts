import { createStore, type Store } from "../../core/frame";
import { DEFAULT_PANEL, isPanelKey, type PanelKey } from "./panels";

/** Dispatched on every panel selection; the detail is the panel key. */
export const ADMIN_PANEL_EVENT = "morvik:admin-panel";
/** Asks the console to switch panels; the detail is the panel key. */
export const ADMIN_GOTO_PANEL_EVENT = "morvik:admin-goto-panel";

/** A category (and optionally one of its subcategories or variants) the category panel should open. */
export interface CategoryFocus {
  categoryCode: string;
  subcategoryCode?: string;
  variantExternalId?: string | number;
}

export interface PanelState {
  panel: PanelKey;
  /** The current panel's sub-tab; none means its default. */
  tab: string | null;
  categoryFocus: CategoryFocus | null;
  /** "url" when the address named the starting panel. */
  restoredFrom: "default" | "url";
}

/** What a panel with sub-tabs declares. */
export interface PanelTabs {
  panel: PanelKey;
  allowed: readonly string[];
  defaultTab: string;
}

export interface PanelStore extends Pick<Store<PanelState>, "get" | "subscribe"> {
  setPanel(key: PanelKey): void;
  setTab(tabs: PanelTabs, tab: string): void;
  focusCategory(focus: CategoryFocus): void;
  clearCategoryFocus(): void;
  /** Follows "morvik:admin-goto-panel"; returns the function that stops. */
  listen(): () => void;
}

export function createPanelStore(startPanel?: PanelKey, events: EventTarget = window): PanelStore {
  const state = createStore<PanelState>({
    panel: startPanel ?? DEFAULT_PANEL,
    tab: null,
    categoryFocus: null,
    restoredFrom: startPanel ? "url" : "default",
  });

  const announce = (key: PanelKey) =>
    events.dispatchEvent(new CustomEvent(ADMIN_PANEL_EVENT, { detail: key }));

  const setPanel = (key: PanelKey) => {
    const current = state.get();
    // The panel already shown keeps its sub-tab.
    if (current.panel !== key) state.set({ ...current, panel: key, tab: null });
    announce(key);
  };

  return {
    get: state.get,
    subscribe: state.subscribe,
    setPanel,
    setTab(tabs, tab) {
      const current = state.get();
      if (current.panel !== tabs.panel || !tabs.allowed.includes(tab)) return;
      const stored = tab === tabs.defaultTab ? null : tab;
      if (stored !== current.tab) state.set({ ...current, tab: stored });
    },
    focusCategory(focus) {
      state.set({ ...state.get(), panel: "categories", tab: null, categoryFocus: focus });
      announce("categories");
    },
    clearCategoryFocus() {
      const current = state.get();
      if (current.categoryFocus) state.set({ ...current, categoryFocus: null });
    },
    listen() {
      const onGoto = (event: Event) => {
        const key = (event as CustomEvent<unknown>).detail;
        if (isPanelKey(key)) setPanel(key);
      };
      events.addEventListener(ADMIN_GOTO_PANEL_EVENT, onGoto);
      return () => events.removeEventListener(ADMIN_GOTO_PANEL_EVENT, onGoto);
    },
  };
}

/** The tab a panel shows: the stored one while it is current and allowed, else its default. */
export function selectedTab(state: PanelState, tabs: PanelTabs): string {
  const { tab } = state;
  return state.panel === tabs.panel && tab !== null && tabs.allowed.includes(tab) ? tab : tabs.defaultTab;
}
