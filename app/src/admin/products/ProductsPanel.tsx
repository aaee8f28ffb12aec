import { useState } from "react";
import { useTexts } from "../../core/i18n";
import { useAdminTab } from "../core/AdminRouteProvider";
import { useAdminRpc } from "../core/session-context";
import { AiCreate } from "./AiCreate";
import { BaseProductForm } from "./BaseProductForm";
import { PRODUCT_TABS } from "./products-model";
import { SearchEdit } from "./SearchEdit";
import { UnifiedList } from "./UnifiedList";
import "./products.css";

export default function ProductsPanel() {
  const t = useTexts("admin");
  const rpc = useAdminRpc();
  const [tab, setTab] = useAdminTab(PRODUCT_TABS);
  const [manual, setManual] = useState(false);
  const base = rpc.products.listForAdmin.useQuery(undefined);
  const count = base.data?.items.length ?? 0;

  return (
    <section className="admin-panel products-panel" data-panel="products">
      <header className="admin-panel-head">
        <div>
          <h2>{t("products")}</h2>
          <p className="admin-muted">
            {t("productsDesc")} · {t("productCount", { count })}
          </p>
        </div>
      </header>
      <div className="admin-toolbar products-tabs" role="tablist">
        {(
          [
            ["all", "allProducts"],
            ["add", "addProduct"],
            ["search", "searchEdit"],
          ] as const
        ).map(([key, label]) => (
          <button
            key={key}
            type="button"
            role="tab"
            aria-selected={tab === key}
            className={`admin-chip${tab === key ? " products-tab-on" : ""}`}
            onClick={() => setTab(key)}
          >
            {t(label)}
          </button>
        ))}
      </div>
      {tab === "all" && <UnifiedList />}
      {tab === "add" && (
        <div className="products-add">
          <div className="admin-toolbar">
            <button
              type="button"
              className={`admin-chip${!manual ? " products-tab-on" : ""}`}
              onClick={() => setManual(false)}
            >
              {t("aiModeAi")}
            </button>
            <button
              type="button"
              className={`admin-chip${manual ? " products-tab-on" : ""}`}
              onClick={() => setManual(true)}
            >
              {t("manualForm")}
            </button>
          </div>
          <p className="admin-muted">{t(manual ? "aiModeManualLine" : "aiModeAiLine")}</p>
          {manual ? <BaseProductForm product={null} /> : <AiCreate onShowList={() => setTab("all")} />}
        </div>
      )}
      {tab === "search" && <SearchEdit products={base.data?.items ?? []} loading={base.isLoading} />}
    </section>
  );
}
