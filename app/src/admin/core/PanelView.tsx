import { lazy, Suspense, type ComponentType, type LazyExoticComponent } from "react";
import { useTexts } from "../../core/i18n";
import { panelLabel, type PanelKey } from "./panels";

/** The panels built so far; every other key shows its placeholder. */
export const PANEL_VIEWS: Partial<Record<PanelKey, ComponentType | LazyExoticComponent<ComponentType>>> = {
  categories: lazy(() => import("../categories/CategoriesPanel")),
  products: lazy(() => import("../products/ProductsPanel")),
  accsmarket: lazy(() => import("../accsmarket/AccsMarketPanel")),
  sales: lazy(() => import("../sales/SalesPanel")),
  aftersales: lazy(() => import("../aftersales/AftersalesPanel")),
  reconcile: lazy(() => import("../reconcile/ReconcilePanel")),
  resend: lazy(() => import("../resend/ResendPanel")),
  settings: lazy(() => import("../settings/SettingsPanel")),
  "agent-usage": lazy(() => import("../usage/UsagePanel")),
  "pet-system": lazy(() => import("../pet/PetPanel")),
  "ai-prompts": lazy(() => import("../prompts/PromptsPanel")),
  "ai-skills": lazy(() => import("../skills/SkillsPanel")),
  "support-sessions": lazy(() => import("../support-desk/SessionsPanel")),
  "support-faq": lazy(() => import("../support-desk/FaqPanel")),
  "support-integration": lazy(() => import("../support-desk/IntegrationPanel")),
  buyaccs: lazy(() => import("../buyaccs/BuyAccsPanel")),
  novproxy: lazy(() => import("../novproxy/NovproxyPanel")),
};

export function PanelView({ panel }: { panel: PanelKey }) {
  const t = useTexts("admin");
  const View = PANEL_VIEWS[panel];
  if (View) {
    return (
      <Suspense fallback={<div className="admin-panel-loading" />}>
        <View />
      </Suspense>
    );
  }
  return (
    <section className="admin-panel-placeholder" data-panel={panel}>
      <h2>「{panelLabel(panel, t)}」</h2>
      <p>{t("panelMigrating")}</p>
    </section>
  );
}
