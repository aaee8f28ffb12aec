// What pages use from the frame.
export { AppLink, type AppLinkProps } from "./app-link";
export { useAppRouter, useCurrentPath, type AppRouter, type NavigateOptions } from "./use-app-router";
export { isAdminPath, resolveAppTarget, stripLocaleSegment, type AppTarget } from "./navigation";
export { PageTitleOverride, usePageTitleOverride } from "./page-title-override";
export { raiseStickyCheckoutBar, useStickyCheckoutBarShown } from "./sticky-checkout-bar";
export { createStore, useStore, type Store } from "./store";
export { TOGGLE_SUPPORT_EVENT } from "./chrome";
export { toast } from "./toasts";
