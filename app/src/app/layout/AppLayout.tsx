import { Outlet } from "react-router";
import { useCustomer } from "../../account";
import { usePresenceHeartbeat } from "../../core/frame/presence";
import { useRuntimeConfig } from "../../core/frame/runtime-config";
import { UpdateCheckOnMount } from "../../core/update/UpdateCheckOnMount";
import { SupportChat } from "../../support";
import { AdminEntryGestures } from "./AdminEntryGestures";
import { AppToaster } from "./AppToaster";
import { DesktopChrome } from "./DesktopChrome";
import { MobileAppHeader } from "./MobileAppHeader";
import { MobileTabBar } from "./MobileTabBar";
import { StatusBarSync } from "./StatusBarSync";

/** The frame around every storefront page; the chrome depends on where the front end runs. */
export function AppLayout() {
  const { customerServiceEnabled } = useRuntimeConfig();
  usePresenceHeartbeat(useCustomer().account?.email);

  return (
    <>
      <MobileAppHeader />
      <DesktopChrome />
      <div className="site-column">
        <div className="site-chrome-navbar" />
        <main className="site-main">
          <Outlet />
        </main>
        <div className="site-chrome-footer" />
      </div>
      {customerServiceEnabled && <SupportChat />}
      <MobileTabBar />
      <UpdateCheckOnMount />
      <StatusBarSync />
      <AdminEntryGestures />
      <AppToaster />
    </>
  );
}
