import { useState } from "react";
import { ChevronIcon } from "../../app/components/icons";
import { useTexts } from "../../core/i18n";
import { useAdminPanel } from "./AdminRouteProvider";
import { PanelMenuItem } from "./MenuItems";
import { groupOf, MENU_GROUPS, TOP_LEVEL_PANELS, toggleSingleGroup, type MenuGroupId } from "./panels";

/** The web page's menu: the top-level panels, then the groups, one of them open at a time. */
export function WebMenu() {
  const t = useTexts("admin");
  const { panel, setPanel } = useAdminPanel();
  const [openGroup, setOpenGroup] = useState<MenuGroupId | null>(() => groupOf(panel) ?? null);

  const item = (key: (typeof TOP_LEVEL_PANELS)[number]) => (
    <PanelMenuItem
      key={key}
      panel={key}
      current={key === panel}
      className="admin-menu-item"
      onSelect={setPanel}
    />
  );

  return (
    <nav className="admin-menu" aria-label={t("menu")}>
      <div className="admin-menu-title">{t("menu")}</div>
      {TOP_LEVEL_PANELS.map(item)}
      {MENU_GROUPS.map((group) => {
        const open = openGroup === group.id;
        return (
          <div key={group.id} className="admin-menu-group">
            <button
              type="button"
              className="admin-menu-item admin-menu-group-header"
              title={t(group.labelKey)}
              aria-expanded={open}
              onClick={() => setOpenGroup(toggleSingleGroup(openGroup, group.id))}
            >
              <span className="admin-menu-icon" aria-hidden="true">
                {group.icon}
              </span>
              <span className="admin-menu-label">{t(group.labelKey)}</span>
              <ChevronIcon direction={open ? "up" : "down"} size={14} />
            </button>
            {open && <div className="admin-menu-group-items">{group.panels.map(item)}</div>}
          </div>
        );
      })}
    </nav>
  );
}
