import { useEffect, useState } from "react";
import { useLocation } from "react-router";
import { ChevronIcon, HouseIcon } from "../../app/components/icons";
import { AppLink, useStore } from "../../core/frame";
import { desktopSidebarCollapsed } from "../../core/frame/chrome";
import { useLocale, useTexts } from "../../core/i18n";
import { PanelMenuItem } from "./MenuItems";
import { ADMIN_GOTO_PANEL_EVENT, ADMIN_PANEL_EVENT } from "./panel-store";
import {
  DEFAULT_PANEL,
  isPanelKey,
  MENU_GROUPS,
  panelFromQuery,
  TOP_LEVEL_PANELS,
  toggleGroup,
  withGroupOf,
  type MenuGroupId,
  type PanelKey,
} from "./panels";

const HOME_LABELS: Readonly<Record<string, string>> = {
  zh: "返回首页",
  en: "Home",
  ja: "ホームへ戻る",
  ko: "홈으로",
};

export const homeLabel = (locale: string) => HOME_LABELS[locale] ?? "Home";

/**
 * The console's menu in the desktop sidebar. It talks to the console by window
 * events: it highlights what "morvik:admin-panel" announces and asks for a
 * panel with "morvik:admin-goto-panel".
 */
export function DesktopMenu() {
  const t = useTexts("admin");
  const { locale } = useLocale();
  const collapsed = useStore(desktopSidebarCollapsed);
  const { search } = useLocation();
  const [highlighted, setHighlighted] = useState<PanelKey>(() => panelFromQuery(search) ?? DEFAULT_PANEL);
  const [openGroups, setOpenGroups] = useState<ReadonlySet<MenuGroupId>>(() =>
    withGroupOf(new Set(), highlighted),
  );

  useEffect(() => {
    const onPanel = (event: Event) => {
      const key = (event as CustomEvent<unknown>).detail;
      if (!isPanelKey(key)) return;
      setHighlighted(key);
      setOpenGroups((open) => withGroupOf(open, key));
    };
    window.addEventListener(ADMIN_PANEL_EVENT, onPanel);
    return () => window.removeEventListener(ADMIN_PANEL_EVENT, onPanel);
  }, []);

  const isOpen = (group: MenuGroupId) => openGroups.has(group);

  const select = (key: PanelKey) => {
    setHighlighted(key);
    setOpenGroups((open) => withGroupOf(open, key));
    window.dispatchEvent(new CustomEvent(ADMIN_GOTO_PANEL_EVENT, { detail: key }));
  };

  const item = (key: PanelKey) => (
    <PanelMenuItem
      key={key}
      panel={key}
      current={key === highlighted}
      iconOnly={collapsed}
      className="sidebar-item admin-sidebar-item"
      onSelect={select}
    />
  );

  const home = homeLabel(locale);
  return (
    <div className="admin-sidebar-menu">
      <AppLink
        href="/"
        className="sidebar-item"
        aria-label={collapsed ? home : undefined}
        title={collapsed ? home : undefined}
      >
        <HouseIcon size={20} strokeWidth={1.8} />
        {!collapsed && <span>{home}</span>}
      </AppLink>
      <hr className="admin-sidebar-separator" />
      {TOP_LEVEL_PANELS.map(item)}
      {MENU_GROUPS.map((group) =>
        collapsed ? (
          <div key={group.id} className="admin-sidebar-group" data-collapsed="">
            <hr className="admin-sidebar-separator admin-sidebar-separator-short" />
            {group.panels.map(item)}
          </div>
        ) : (
          <div key={group.id} className="admin-sidebar-group">
            <button
              type="button"
              className="sidebar-item admin-sidebar-item"
              title={t(group.labelKey)}
              aria-expanded={isOpen(group.id)}
              onClick={() => setOpenGroups(toggleGroup(openGroups, group.id))}
            >
              <span className="admin-menu-icon" aria-hidden="true">
                {group.icon}
              </span>
              <span className="admin-menu-label">{t(group.labelKey)}</span>
              <ChevronIcon direction={isOpen(group.id) ? "up" : "down"} size={14} />
            </button>
            {isOpen(group.id) && <div className="admin-sidebar-group-items">{group.panels.map(item)}</div>}
          </div>
        ),
      )}
    </div>
  );
}
