import { useTexts } from "../../core/i18n";
import { PANELS, panelLabel, type PanelKey } from "./panels";

/** One menu entry: the panel's emoji and label; icon alone (label as tooltip) when `iconOnly`. */
export function PanelMenuItem({
  panel,
  current,
  iconOnly = false,
  className,
  onSelect,
}: {
  panel: PanelKey;
  current: boolean;
  iconOnly?: boolean;
  className: string;
  onSelect(panel: PanelKey): void;
}) {
  const t = useTexts("admin");
  const label = panelLabel(panel, t);
  return (
    <button
      type="button"
      className={className}
      aria-current={current ? "page" : undefined}
      aria-label={iconOnly ? label : undefined}
      title={iconOnly ? label : undefined}
      data-panel={panel}
      onClick={() => onSelect(panel)}
    >
      <span className="admin-menu-icon" aria-hidden="true">
        {PANELS[panel].icon}
      </span>
      {!iconOnly && <span className="admin-menu-label">{label}</span>}
    </button>
  );
}
