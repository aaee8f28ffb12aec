import { useLayoutEffect, type ComponentType, type ReactNode } from "react";
import { AccountMenu } from "../../account";
import { AppLink } from "../../core/frame/app-link";
import {
  desktopSidebarCollapsed,
  desktopSidebarWidth,
  isSidebarItemCurrent,
  TOGGLE_SUPPORT_EVENT,
} from "../../core/frame/chrome";
import { isAdminPath } from "../../core/frame/navigation";
import { useStore } from "../../core/frame/store";
import { useCurrentPath } from "../../core/frame/use-app-router";
import { useTexts } from "../../core/i18n";
import { SidebarUpdateEntry } from "../../core/update/SidebarUpdateEntry";
import { CardIcon, HeadsetIcon, HouseIcon, ReceiptIcon, type IconProps } from "../components/icons";
import { LanguageMenu, ThemeButton } from "./SidebarControls";

/** What the console puts into the sidebar on admin paths. */
export interface AdminSidebarContent {
  loggedIn: boolean;
  navigation?: ReactNode;
  accountMenu?: ReactNode;
}

const ITEMS: readonly {
  label: "home" | "orders" | "recharge";
  target: string;
  Icon: ComponentType<IconProps>;
}[] = [
  { label: "home", target: "/", Icon: HouseIcon },
  { label: "orders", target: "/orders/search", Icon: ReceiptIcon },
  { label: "recharge", target: "/account/recharge", Icon: CardIcon },
];

export function DesktopSidebar({ admin }: { admin?: AdminSidebarContent }) {
  const t = useTexts("nav");
  const path = useCurrentPath();
  const collapsed = useStore(desktopSidebarCollapsed);
  const onAdminPath = isAdminPath(path);
  // The console's login screen gets the whole window.
  const hidden = onAdminPath && !admin?.loggedIn;
  const width = desktopSidebarWidth(collapsed, hidden);

  useLayoutEffect(() => {
    document.documentElement.style.setProperty("--desktop-sidebar-w", width);
  }, [width]);

  if (hidden) return null;

  const item = (label: string, Icon: ComponentType<IconProps>) => (
    <>
      <Icon size={20} strokeWidth={1.8} />
      {!collapsed && <span>{label}</span>}
    </>
  );

  return (
    <aside className="desktop-sidebar" data-collapsed={collapsed ? "" : undefined}>
      <nav className="desktop-sidebar-nav">
        {onAdminPath ? (
          admin?.navigation
        ) : (
          <>
            {ITEMS.map(({ label, target, Icon }) => {
              const text = t(`appTabs.${label}`);
              return (
                <AppLink
                  key={target}
                  href={target}
                  className="sidebar-item"
                  aria-current={isSidebarItemCurrent(path, target) ? "page" : undefined}
                  aria-label={collapsed ? text : undefined}
                  title={collapsed ? text : undefined}
                >
                  {item(text, Icon)}
                </AppLink>
              );
            })}
            <button
              type="button"
              className="sidebar-item"
              aria-label={collapsed ? t("appTabs.support") : undefined}
              title={collapsed ? t("appTabs.support") : undefined}
              onClick={() => window.dispatchEvent(new Event(TOGGLE_SUPPORT_EVENT))}
            >
              {item(t("appTabs.support"), HeadsetIcon)}
            </button>
          </>
        )}
      </nav>
      {!collapsed && (
        <div className="desktop-sidebar-footer">
          <div className="desktop-sidebar-controls">
            <LanguageMenu />
            <ThemeButton />
          </div>
          <SidebarUpdateEntry />
        </div>
      )}
      <div className="desktop-sidebar-account">
        {onAdminPath || path === "/login" ? admin?.accountMenu : <AccountMenu compact={collapsed} />}
      </div>
    </aside>
  );
}
