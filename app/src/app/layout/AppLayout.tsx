import { Outlet } from "react-router";
import { useTexts } from "../../core/i18n";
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
  const t = useTexts("nav");
  const common = useTexts("common");

  return (
    <>
      {/* Routes live in the hash, so the link moves focus itself instead of navigating. */}
      <a
        href="#main-content"
        className="skip-link"
        onClick={(event) => {
          event.preventDefault();
          document.getElementById("main-content")?.focus();
        }}
      >
        {t("skipToContent")}
      </a>
      <MobileAppHeader />
      <DesktopChrome />
      <div className="site-column">
        <div className="site-chrome-navbar" />
        <main id="main-content" tabIndex={-1} className="site-main outline-none">
          <Outlet />
        </main>
        <div className="site-chrome-footer" />
      </div>
      {customerServiceEnabled && <SupportChat />}
      <MobileTabBar />
      <UpdateCheckOnMount />
      <StatusBarSync />
      <AdminEntryGestures />
      <AppToaster label={common("notifications")} />
    </>
  );
}
