// The application frame around the pages: the storefront layout, and the
// desktop chrome the console shows too.
export { AppLayout } from "./AppLayout";
export { AppToaster } from "./AppToaster";
export { DesktopChrome } from "./DesktopChrome";
export type { AdminSidebarContent } from "./DesktopSidebar";
