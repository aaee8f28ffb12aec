import { useState } from "react";
import { detectEnvironment } from "../../core/environment";
import { useTexts } from "../../core/i18n";
import { useAdminPanel } from "./AdminRouteProvider";
import { BrandMonogram } from "./Brand";
import { MobileConsole } from "./MobileConsole";
import { PanelView } from "./PanelView";
import { useAdminSession } from "./session-context";
import { WebMenu } from "./WebMenu";

/** The signed-in console on each kind of screen. */
export function ConsoleFrame() {
  // Detected at once: the console loads after start-up, so there is no first render to keep neutral.
  const [{ isDesktopApp, isMobileApp }] = useState(detectEnvironment);
  if (isMobileApp) return <MobileConsole />;
  return <PageConsole desktop={isDesktopApp} />;
}

/** Web page and desktop client: a sticky header over the menu and the panel; the desktop sidebar carries the menu there. */
function PageConsole({ desktop }: { desktop: boolean }) {
  const t = useTexts("admin");
  const { email, logout } = useAdminSession();
  const { panel } = useAdminPanel();
  return (
    <div className="admin-frame" data-screen={desktop ? "desktop" : "web"}>
      <header className="admin-header">
        <div className="admin-header-inner">
          <BrandMonogram />
          <span className="admin-header-title">{t("consoleTitle")}</span>
          <span className="admin-header-email">{email}</span>
          <button type="button" className="admin-button admin-button-secondary" onClick={logout}>
            {t("logout")}
          </button>
        </div>
      </header>
      <div className="admin-body">
        {!desktop && (
          <aside className="admin-sidebar">
            <WebMenu />
          </aside>
        )}
        <main className="admin-main">
          <PanelView panel={panel} />
        </main>
      </div>
    </div>
  );
}
