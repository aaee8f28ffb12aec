import { useEffect, useState } from "react";
import { desktopSidebarCollapsed } from "../../core/frame/chrome";
import { frameLabels } from "../../core/frame/frame-labels";
import { useStore } from "../../core/frame/store";
import { brandName, useLocale } from "../../core/i18n";
import { currentWindow, DRAG_REGION_ATTRIBUTE } from "../../core/native-shell";
import { MenuIcon } from "../components/icons";
import { WindowCloseIcon, WindowMaximizeIcon, WindowMinimizeIcon, WindowRestoreIcon } from "./window-icons";

const dragRegion = { [DRAG_REGION_ATTRIBUTE]: "" };

/** The frameless window's own title bar. macOS draws its window buttons itself, at the left. */
export function DesktopTitleBar({ macos }: { macos: boolean }) {
  const { locale } = useLocale();
  const labels = frameLabels(locale);
  const collapsed = useStore(desktopSidebarCollapsed);
  const [maximized, setMaximized] = useState(false);

  useEffect(() => {
    let mounted = true;
    currentWindow.isMaximized().then(
      (value) => mounted && setMaximized(value),
      () => {},
    );
    return () => {
      mounted = false;
    };
  }, []);

  const toggleMaximize = () => {
    currentWindow
      .toggleMaximize()
      .then(() => currentWindow.isMaximized())
      .then(setMaximized, () => {});
  };

  return (
    // Only the bar itself is the drag region; its text lets mouse presses through to it.
    <header className="desktop-titlebar" data-macos={macos ? "" : undefined} {...dragRegion}>
      <button
        type="button"
        className="titlebar-button"
        aria-label={collapsed ? labels.expandMenu : labels.collapseMenu}
        title={collapsed ? labels.expandMenu : labels.collapseMenu}
        onClick={() => desktopSidebarCollapsed.set(!collapsed)}
      >
        <MenuIcon strokeWidth={1.8} />
      </button>
      <span className="desktop-titlebar-brand">{brandName(locale)}</span>
      {!macos && (
        <div className="window-buttons">
          <button
            type="button"
            className="window-button"
            aria-label={labels.minimize}
            title={labels.minimize}
            onClick={() => void currentWindow.minimize().catch(() => {})}
          >
            <WindowMinimizeIcon />
          </button>
          <button
            type="button"
            className="window-button"
            aria-label={labels.maximize}
            title={labels.maximize}
            data-maximized={maximized ? "" : undefined}
            onClick={toggleMaximize}
          >
            {maximized ? <WindowRestoreIcon /> : <WindowMaximizeIcon />}
          </button>
          <button
            type="button"
            className="window-button window-button-close"
            aria-label={labels.close}
            title={labels.close}
            onClick={() => void currentWindow.close().catch(() => {})}
          >
            <WindowCloseIcon />
          </button>
        </div>
      )}
    </header>
  );
}
