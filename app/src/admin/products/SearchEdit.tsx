import { useState } from "react";
import { useTexts } from "../../core/i18n";
import { serviceImageUrl } from "../../core/service-image";
import type { BaseProductRecord } from "../core/procedures";
import { BaseProductForm } from "./BaseProductForm";

/** Pick a base product and edit it; each product gets a fresh form. */
export function SearchEdit({ products, loading }: { products: BaseProductRecord[]; loading: boolean }) {
  const t = useTexts("admin");
  const [chosenId, setChosenId] = useState<number | null>(null);
  const chosen = products.find((p) => p.id === chosenId) ?? null;
  const option = (p: BaseProductRecord) =>
    `${p.title} · ¥${(p.price ?? 0).toFixed(2)} · ${t("originPriceShort")} ¥${(p.origin_price ?? 0).toFixed(2)} · ${t("stock")} ${p.num}`;

  return (
    <div className="products-search">
      <section className="admin-card">
        <select
          className="admin-input"
          aria-label={t("selectPlaceholder")}
          value={chosenId ?? ""}
          disabled={loading}
          onChange={(e) => setChosenId(e.target.value ? Number(e.target.value) : null)}
        >
          <option value="">{products.length ? t("selectPlaceholder") : t("emptyProducts")}</option>
          {products.map((p) => (
            <option key={p.id} value={p.id}>
              {option(p)}
            </option>
          ))}
        </select>
        {chosen ? (
          <div className="products-chosen">
            {chosen.image ? (
              <img
                className="products-thumb"
                src={serviceImageUrl(chosen.image)}
                alt=""
                width={56}
                height={56}
              />
            ) : (
              <div className="products-thumb products-thumb-empty">{chosen.title.slice(0, 2)}</div>
            )}
            <div>
              <strong>{chosen.title}</strong>
              <div className="admin-muted">
                {t("productId", { id: chosen.id })} · {chosen.pay_type || t("autoDelivery")}
              </div>
            </div>
          </div>
        ) : (
          <p className="admin-muted">{t("selectHint")}</p>
        )}
      </section>
      {chosen ? (
        <BaseProductForm key={chosen.id} product={chosen} editing />
      ) : (
        <section className="admin-card">
          <h3>{t("waitingSelect")}</h3>
          <p className="admin-muted">{t("selectFirst")}</p>
        </section>
      )}
    </div>
  );
}
