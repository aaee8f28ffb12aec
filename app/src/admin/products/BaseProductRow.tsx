import { useState, type ReactNode } from "react";
import { toast } from "../../core/frame/toasts";
import { useLocale, useTexts } from "../../core/i18n";
import { PlatformLogo } from "../../storefront";
import { errorText } from "../categories/categories-model";
import { useAdminCategoryFocus } from "../core/AdminRouteProvider";
import type { ConsoleSupplier, UnifiedListItem } from "../core/procedures";
import { useAdminRpc } from "../core/session-context";
import { consoleLanguage } from "../texts";
import {
  canAddBinding,
  domesticNumber,
  groupBindings,
  guessPlatform,
  previewPrice,
  priceText,
  ratioToSave,
  UMBRELLA_PLATFORMS,
} from "./products-model";

export function BaseProductRow(props: {
  item: UnifiedListItem;
  grip?: ReactNode;
  rate: number;
  suppliers: ConsoleSupplier[];
  onChanged: () => void;
}) {
  const { item, rate, suppliers } = props;
  const t = useTexts("admin");
  const lang = consoleLanguage(useLocale().locale);
  const rpc = useAdminRpc();
  const { focusCategory } = useAdminCategoryFocus();
  const productId = domesticNumber(item.id) ?? 0;
  const hasPlatform = Boolean(item.supplierCategory);
  const [open, setOpen] = useState(false);
  const [adding, setAdding] = useState(false);
  const [choice, setChoice] = useState({ supplierId: "", platform: "", subcategory: "" });
  const [expanded, setExpanded] = useState<ReadonlySet<string>>(new Set());

  const tree = rpc.categories.listAdmin.useQuery(undefined, { enabled: adding });
  const bindings = rpc.unifiedProducts.listProductBindings.useQuery(
    { productId },
    { enabled: open && item.bindingCount > 0, staleTime: 5_000 },
  );
  const detail = rpc.unifiedProducts.baseProductDetail.useQuery(item.id, { enabled: hasPlatform });
  const setSupplier = rpc.unifiedProducts.setSupplier.useMutation();
  const addBinding = rpc.unifiedProducts.addProductBinding.useMutation();
  const removeBinding = rpc.unifiedProducts.removeProductBinding.useMutation();

  const markup = item.markupRatio ?? 2;
  const origin = item.originRatio ?? 3;
  const sellable = (detail.data?.kind === "social" ? detail.data.subcategories : []).filter(
    (s) => s.stock > 0,
  );
  const reloadAll = () => {
    props.onChanged();
    void detail.refetch();
    if (open) void bindings.refetch();
  };

  const saveRatio = async (kind: "sell" | "origin", text: string) => {
    const value = ratioToSave(kind, text, kind === "sell" ? markup : origin);
    if (value === null) return;
    try {
      await setSupplier.mutateAsync({
        id: item.id,
        supplierId: item.supplierId,
        introOverride: item.introOverride || "kami",
        markupRatio: kind === "sell" ? value : markup,
        originRatio: kind === "origin" ? value : origin,
      });
      reloadAll();
    } catch (error) {
      toast.error(errorText(error, t("uplBindFail")));
    }
  };

  const categories = tree.data ?? [];
  const platform = categories.find((c) => c.code === choice.platform);
  const onlySub = (code: string) => {
    const subs = categories.find((c) => c.code === code)?.subcategories ?? [];
    return subs.length === 1 ? (subs[0]?.code ?? "") : "";
  };
  const chooseSupplier = (supplierId: string) => {
    setChoice((c) => {
      if (c.platform) return { ...c, supplierId };
      const guess = guessPlatform(item.title);
      const exists = guess && categories.some((cat) => cat.code === guess);
      return exists ? { supplierId, platform: guess, subcategory: onlySub(guess) } : { ...c, supplierId };
    });
  };
  const add = async () => {
    try {
      await addBinding.mutateAsync({
        productId,
        supplierId: Number(choice.supplierId),
        category: choice.platform,
        subcategory: choice.subcategory || null,
        logicalVariantId: null,
      });
      setChoice((c) => ({ ...c, subcategory: "" }));
      setOpen(true);
      reloadAll();
      toast.success(t("uplBindingAdded"));
    } catch (error) {
      toast.error(errorText(error, t("uplBindFail")));
    }
  };
  const remove = async (id: number) => {
    try {
      await removeBinding.mutateAsync({ id });
      reloadAll();
      toast.success(t("uplBindingRemoved"));
    } catch (error) {
      toast.error(errorText(error, t("uplBindFail")));
    }
  };
  const label = (zh?: string | null, en?: string | null) => (lang === "zh" ? zh || en : en || zh) ?? "";

  return (
    <div className="upl-row upl-base" data-id={item.id}>
      {props.grip}
      <PlatformLogo code={item.supplierCategory ?? ""} icon={null} size={44} />
      <div className="upl-main">
        <div className="upl-title">
          {lang === "en" ? item.titleEn || item.title : item.title}
          <span className="admin-chip upl-badge">{t("uplDomesticBadge")}</span>
          {item.supplierCategory && <span className="admin-muted">{item.supplierCategory}</span>}
        </div>
        <div className="admin-muted">
          {priceText(item.price, lang, rate)} · {t("uplStockCount", { count: item.stock })}
        </div>
        {hasPlatform && (
          <div className="admin-toolbar upl-ratios">
            <label className="upl-ratio" title={t("uplSellRatioHint")}>
              <span>{t("uplSellRatio")}</span>
              <input
                className="admin-input"
                type="number"
                min={0.01}
                step={0.01}
                defaultValue={markup}
                key={`m${markup}`}
                aria-label={t("uplSellRatio")}
                onBlur={(e) => void saveRatio("sell", e.target.value)}
              />
            </label>
            <label className="upl-ratio" title={t("uplOriginRatioHint")}>
              <span>{t("uplOriginRatio")}</span>
              <input
                className="admin-input"
                type="number"
                min={1}
                step={0.01}
                defaultValue={origin}
                key={`o${origin}`}
                aria-label={t("uplOriginRatio")}
                onBlur={(e) => void saveRatio("origin", e.target.value)}
              />
            </label>
          </div>
        )}
        <div className="admin-toolbar">
          <button
            type="button"
            className="admin-link"
            onClick={() => setOpen((o) => !o)}
            aria-expanded={open}
          >
            {open ? "▼" : "▶"} {t("uplBindingsCount", { count: item.bindingCount })}
            {sellable.length > 0 && ` · ${t("uplSellableSubsCount", { count: sellable.length })}`}
          </button>
          <button type="button" className="admin-link" onClick={() => setAdding((a) => !a)}>
            {t("uplAddBinding")}
          </button>
        </div>
        {adding && (
          <div className="admin-toolbar upl-add-binding">
            <select
              className="admin-input"
              aria-label={t("uplBindSupplier")}
              value={choice.supplierId}
              onChange={(e) => chooseSupplier(e.target.value)}
            >
              <option value="">{t("uplBindSupplier")}</option>
              {suppliers.map((s) => (
                <option key={s.id} value={s.id}>
                  {s.name}
                </option>
              ))}
            </select>
            <select
              className="admin-input"
              aria-label={t("uplSupplierPlatform")}
              value={choice.platform}
              onChange={(e) =>
                setChoice((c) => ({ ...c, platform: e.target.value, subcategory: onlySub(e.target.value) }))
              }
            >
              <option value="">{t("uplPlatform")}</option>
              {categories.map((c) => (
                <option key={c.id} value={c.code}>
                  {label(c.label_zh, c.label_en) || c.code}
                </option>
              ))}
            </select>
            <select
              className="admin-input"
              aria-label={t("uplPublicSubcat")}
              value={choice.subcategory}
              title={UMBRELLA_PLATFORMS.includes(choice.platform) ? t("uplSubRequiredHint") : undefined}
              onChange={(e) => setChoice((c) => ({ ...c, subcategory: e.target.value }))}
            >
              <option value="">
                {UMBRELLA_PLATFORMS.includes(choice.platform)
                  ? t("uplSubRequiredPlaceholder")
                  : t("uplAllSubcats")}
              </option>
              {(platform?.subcategories ?? []).map((s) => (
                <option key={s.id} value={s.code}>
                  {label(s.label_zh, s.label_en) || s.code}
                  {s.enabled ? "" : t("uplDisabledSuffix")}
                </option>
              ))}
            </select>
            <button
              type="button"
              className="admin-button admin-button-primary"
              disabled={!canAddBinding(choice) || addBinding.isPending}
              onClick={() => void add()}
            >
              {t("uplAddBinding")}
            </button>
          </div>
        )}
        {open && item.bindingCount > 0 && (
          <div className="upl-bindings">
            {groupBindings(bindings.data ?? []).map((group) => {
              const first = group.items[0];
              if (!first) return null;
              return (
                <div key={group.key} className="upl-binding-group">
                  <div className="upl-binding-head">
                    {label(first.categoryLabelZh, first.categoryLabelEn) || first.category} ›{" "}
                    {first.subcategory
                      ? label(first.subcategoryLabelZh, first.subcategoryLabelEn) || first.subcategory
                      : t("uplAllSubcats")}{" "}
                    ({group.items.length})
                  </div>
                  {group.items.map((b) => (
                    <div key={b.id} className="upl-binding">
                      <span>{b.supplierName || `#${b.supplierId}`}</span>
                      <span className="admin-muted">
                        {b.variantExternalId
                          ? label(b.variantLabelZh, b.variantLabelEn) || `#${b.variantExternalId}`
                          : t("uplAllVariants")}
                      </span>
                      {b.isPrimary && (
                        <span className="admin-chip" title={t("uplBindingPrimaryHint")}>
                          {t("uplBindingPrimary")}
                        </span>
                      )}
                      <button
                        type="button"
                        className="admin-link"
                        title={t("uplRemoveBinding")}
                        aria-label={t("uplRemoveBinding")}
                        onClick={() => void remove(b.id)}
                      >
                        ×
                      </button>
                    </div>
                  ))}
                </div>
              );
            })}
          </div>
        )}
        {hasPlatform && (
          <div className="upl-sellable">
            {detail.isLoading ? (
              <span className="admin-muted">{t("uplQuerying")}</span>
            ) : sellable.length === 0 ? (
              <span className="admin-muted">{t("uplNoSellableStock")}</span>
            ) : (
              sellable.map((s) => {
                const price = previewPrice(null, s.sellPrice, markup, origin);
                const struck = s.originPrice ?? price.origin;
                const local = s.variants
                  .filter((v) => v.sourcingMode === "pool")
                  .reduce((n, v) => n + v.stock, 0);
                const direct = s.variants
                  .filter((v) => v.sourcingMode === "direct")
                  .reduce((n, v) => n + v.stock, 0);
                const isOpen = expanded.has(s.subcategory);
                return (
                  <div key={s.subcategory} className="upl-sub" data-subcategory={s.subcategory}>
                    <button
                      type="button"
                      className="admin-link"
                      aria-label={t("uplToggleVariants")}
                      onClick={() =>
                        setExpanded((set) => {
                          const next = new Set(set);
                          if (next.has(s.subcategory)) next.delete(s.subcategory);
                          else next.add(s.subcategory);
                          return next;
                        })
                      }
                    >
                      {isOpen ? "▼" : "▶"}
                    </button>
                    <button
                      type="button"
                      className="admin-link"
                      title={t("uplGotoSubcat")}
                      onClick={() =>
                        focusCategory({
                          categoryCode: item.supplierCategory ?? "",
                          subcategoryCode: s.subcategory,
                        })
                      }
                    >
                      {label(s.labelZh, s.labelEn) || s.subcategory}
                    </button>
                    <span className="upl-sub-price">{priceText(price.sell, lang, rate)}</span>
                    {struck > price.sell && <s className="admin-muted">{priceText(struck, lang, rate)}</s>}
                    <span className="admin-muted" title={t("uplStockLocalTitle")}>
                      {t("variantStockLocal", { count: local })}
                    </span>
                    <span className="admin-muted" title={t("uplStockDirectTitle")}>
                      {t("variantStockDirect", { count: direct })}
                    </span>
                    {isOpen &&
                      s.variants.map((v) => (
                        <div key={v.externalId} className="upl-variant">
                          <button
                            type="button"
                            className="admin-link"
                            title={t("uplGotoVariant")}
                            onClick={() =>
                              focusCategory({
                                categoryCode: item.supplierCategory ?? "",
                                subcategoryCode: s.subcategory,
                                variantExternalId: v.externalId,
                              })
                            }
                          >
                            {label(v.labelZh, v.labelEn) || v.externalId}
                          </button>
                          <span className="admin-muted">
                            #{v.externalId} ·{" "}
                            {v.stock > 0
                              ? v.sourcingMode === "pool"
                                ? t("variantStockLocal", { count: v.stock })
                                : t("variantStockDirect", { count: v.stock })
                              : t("uplSoldOut")}
                          </span>
                        </div>
                      ))}
                  </div>
                );
              })
            )}
          </div>
        )}
      </div>
    </div>
  );
}
