import { createContext, useContext, useEffect, useState, useSyncExternalStore, type ReactNode } from "react";
import {
  createPanelStore,
  selectedTab,
  type CategoryFocus,
  type PanelState,
  type PanelStore,
  type PanelTabs,
} from "./panel-store";
import type { PanelKey } from "./panels";

const PanelStoreContext = createContext<PanelStore | null>(null);

/** The console's panel store; `startPanel` is the panel the address named, if any. */
export function AdminRouteProvider({
  startPanel,
  children,
}: {
  startPanel?: PanelKey;
  children?: ReactNode;
}) {
  const [store] = useState(() => createPanelStore(startPanel));
  useEffect(() => store.listen(), [store]);
  return <PanelStoreContext.Provider value={store}>{children}</PanelStoreContext.Provider>;
}

function usePanelStore(hook: string): [PanelStore, PanelState] {
  const store = useContext(PanelStoreContext);
  if (!store) throw new Error(`${hook} 必须在 AdminRouteProvider 内使用`);
  // Hooks may not be skipped, so the store is read only once it is known to exist.
  return [store, useSyncExternalStore(store.subscribe, store.get, store.get)];
}

export function useAdminPanel() {
  const [store, state] = usePanelStore("useAdminPanel");
  return {
    panel: state.panel,
    setPanel: store.setPanel,
    hydrated: true as const,
    restoredFrom: state.restoredFrom,
  };
}

/** The sub-tab of a panel that declares its tabs, and the function that selects one. */
export function useAdminTab(tabs: PanelTabs): [tab: string, setTab: (tab: string) => void] {
  const [store, state] = usePanelStore("useAdminTab");
  return [selectedTab(state, tabs), (tab) => store.setTab(tabs, tab)];
}

export function useAdminCategoryFocus(): {
  categoryFocus: CategoryFocus | null;
  focusCategory(focus: CategoryFocus): void;
  clearCategoryFocus(): void;
} {
  const [store, state] = usePanelStore("useAdminCategoryFocus");
  return {
    categoryFocus: state.categoryFocus,
    focusCategory: store.focusCategory,
    clearCategoryFocus: store.clearCategoryFocus,
  };
}
