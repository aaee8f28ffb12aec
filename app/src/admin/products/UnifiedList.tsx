import { DndContext, closestCenter, type DragEndEvent } from "@dnd-kit/core";
import { SortableContext, verticalListSortingStrategy } from "@dnd-kit/sortable";
import { useEffect, useRef, useState } from "react";
import { postJson } from "../../core/http";
import { toast } from "../../core/frame/toasts";
import { useLocale, useTexts } from "../../core/i18n";
import { PlatformLogo } from "../../storefront";
import { errorText, moveItem } from "../categories/categories-model";
import { SortableRow, useDragSensors } from "../categories/drag";
import type { ConsoleSupplier, UnifiedListItem } from "../core/procedures";
import { useAdminRpc, useAdminSession } from "../core/session-context";
import { consoleLanguage } from "../texts";
import { BaseProductRow } from "./BaseProductRow";
import { CondenseTool } from "./CondenseTool";
import {
  canReorder,
  domesticNumber,
  listInput,
  priceText,
  rateOf,
  type UnifiedFilters,
} from "./products-model";

const SKELETON_ROWS = 6;
const MAX_BACKFILL_ROUNDS = 1000;

export function UnifiedList() {
  const t = useTexts("admin");
  const lang = consoleLanguage(useLocale().locale);
  const rpc = useAdminRpc();
  const session = useAdminSession();
  const [filters, setFilters] = useState<UnifiedFilters>({
    source: "all",
    category: "",
    supplier: "",
    search: "",
  });
  const [typed, setTyped] = useState("");
  const [order, setOrder] = useState<string[] | null>(null);
  const [bulkSupplier, setBulkSupplier] = useState("");
  const [backfill, setBackfill] = useState<string | null>(null);
  const backfilling = useRef(false);
  const sensors = useDragSensors();

  // The search applies 350 ms after the last keystroke.
  useEffect(() => {
    const timer = setTimeout(() => setFilters((f) => ({ ...f, search: typed.trim() })), 350);
    return () => clearTimeout(timer);
  }, [typed]);
  useEffect(() => setOrder(null), [filters]);

  const platforms = rpc.unifiedProducts.platformCounts.useQuery(undefined);
  const suppliers = rpc.suppliers.list.useQuery(undefined);
  const list = rpc.unifiedProducts.listForAdmin.useInfiniteQuery(listInput(filters), { staleTime: 10_000 });
  const reorder = rpc.unifiedProducts.reorderProducts.useMutation();
  const setSupplier = rpc.unifiedProducts.setSupplier.useMutation();
  const bulk = rpc.unifiedProducts.setSupplierByCategory.useMutation();

  const loaded = list.data?.pages.flatMap((p) => p.items) ?? [];
  const rate = rateOf(list.data?.pages[0]);
  const total = list.data?.pages[0]?.total ?? 0;
  const reorderable = canReorder(filters);
  const rows = order
    ? [
        ...order.flatMap((id) => loaded.find((item) => item.id === id) ?? []),
        ...loaded.filter((item) => !order.includes(item.id)),
      ]
    : loaded;
  const reload = () => void list.refetch();
  const [condensing, setCondensing] = useState(false);
  const supplierList: ConsoleSupplier[] = suppliers.data ?? [];
  const categoryName =
    platforms.data?.find((p) => p.platform === filters.category)?.labelZh ?? filters.category;

  const onDragEnd = async ({ active, over }: DragEndEvent) => {
    if (!over || active.id === over.id) return;
    const domestic = rows.filter((r) => r.source === "domestic").map((r) => r.id);
    const from = domestic.indexOf(String(active.id));
    const to = domestic.indexOf(String(over.id));
    if (from < 0 || to < 0) return;
    const next = moveItem(domestic, from, to);
    setOrder(next);
    try {
      await reorder.mutateAsync({ ids: next.flatMap((id) => domesticNumber(id) ?? []) });
    } catch (error) {
      setOrder(null);
      toast.error(errorText(error, t("uplAssignFail")));
    }
  };

  const assign = async (item: UnifiedListItem, value: string) => {
    try {
      await setSupplier.mutateAsync({ id: item.id, supplierId: value ? Number(value) : null });
      reload();
    } catch (error) {
      toast.error(errorText(error, t("uplAssignFail")));
    }
  };

  const applyBulk = async () => {
    if (!filters.category) {
      toast.error(t("uplSelectCategoryFirst"));
      return;
    }
    try {
      const reply = await bulk.mutateAsync({
        category: filters.category,
        supplierId: bulkSupplier ? Number(bulkSupplier) : null,
      });
      toast.success(t("uplBulkAssignDone", { count: reply.count }));
      reload();
    } catch (error) {
      toast.error(errorText(error, t("uplBulkAssignFail")));
    }
  };

  const runBackfill = async () => {
    if (backfilling.current) return;
    backfilling.current = true;
    const target = lang === "zh" ? "en" : "zh";
    let count = 0;
    setBackfill(t("uplBackfillStart"));
    try {
      for (let round = 0; round < MAX_BACKFILL_ROUNDS; round++) {
        const reply = await postJson(
          `/api/accsmarket/translate-titles?target=${target}`,
          {},
          {},
          session.fetch,
        );
        if (!reply.ok) {
          const error = reply.body?.error;
          toast.error(typeof error === "string" && error ? error : t("uplBackfillFail"));
          break;
        }
        count += Number(reply.body?.translated ?? 0) || 0;
        const remaining = reply.body?.remaining;
        setBackfill(
          t("uplBackfillProgress", {
            done: count,
            remaining: typeof remaining === "number" ? remaining : "?",
          }),
        );
        if (reply.body?.done === true) {
          toast.success(t("uplBackfillDone", { count }));
          break;
        }
      }
    } catch (error) {
      toast.error(errorText(error, t("uplBackfillFail")));
    } finally {
      backfilling.current = false;
      reload();
    }
  };

  const setSource = (source: UnifiedFilters["source"]) => setFilters((f) => ({ ...f, source }));

  const supplierItemRow = (item: UnifiedListItem) => (
    <div className="upl-row" key={item.id} data-id={item.id}>
      <PlatformLogo code={item.category ?? ""} icon={null} size={44} />
      <div className="upl-main">
        <div className="upl-title">
          {lang === "en" ? item.titleEn || item.title : item.title}
          <span className="admin-chip upl-badge">{t("uplSocialBadge")}</span>
        </div>
        <div className="admin-muted">
          {item.category}
          {item.subcategory ? ` / ${item.subcategory}` : ""} · {priceText(item.price, lang, rate)} ·{" "}
          {t("uplStockCount", { count: item.stock })}
        </div>
      </div>
      <select
        className="admin-input upl-supplier"
        value={item.supplierId ?? ""}
        onChange={(e) => void assign(item, e.target.value)}
      >
        <option value="">{t("noSupplierLinked")}</option>
        {supplierList.map((s) => (
          <option key={s.id} value={s.id}>
            {s.name}
          </option>
        ))}
      </select>
    </div>
  );

  const domesticRow = (item: UnifiedListItem, grip?: React.ReactNode) => (
    <BaseProductRow item={item} grip={grip} rate={rate} suppliers={supplierList} onChanged={reload} />
  );

  return (
    <div className="upl">
      <div className="admin-toolbar upl-filters">
        {(
          [
            ["all", "uplSourceAll"],
            ["domestic", "uplSourceDomestic"],
            ["accs", "uplSourceSocial"],
          ] as const
        ).map(([value, label]) => (
          <button
            key={value}
            type="button"
            className={`admin-chip${filters.source === value ? " products-tab-on" : ""}`}
            aria-pressed={filters.source === value}
            onClick={() => setSource(value)}
          >
            {t(label)}
          </button>
        ))}
        <select
          className="admin-input"
          aria-label={t("uplAllCategories")}
          value={filters.category}
          onChange={(e) => setFilters((f) => ({ ...f, category: e.target.value }))}
        >
          <option value="">{t("uplAllCategories")}</option>
          {(platforms.data ?? []).map((p) => (
            <option key={p.platform} value={p.platform}>
              {p.labelZh || p.platform} ({p.productCount})
            </option>
          ))}
        </select>
        <select
          className="admin-input"
          aria-label={t("uplAllSuppliers")}
          value={filters.supplier}
          onChange={(e) => setFilters((f) => ({ ...f, supplier: e.target.value }))}
        >
          <option value="">{t("uplAllSuppliers")}</option>
          <option value="none">{t("uplUnassigned")}</option>
          {supplierList.map((s) => (
            <option key={s.id} value={s.id}>
              {s.name}
            </option>
          ))}
        </select>
        <input
          className="admin-input upl-search"
          type="search"
          placeholder={t("uplSearchPlaceholder")}
          value={typed}
          onChange={(e) => setTyped(e.target.value)}
        />
        <span className="admin-muted">{t("uplTotalCount", { count: total })}</span>
      </div>
      <div className="admin-toolbar">
        <button
          type="button"
          className="admin-button admin-button-secondary"
          onClick={() => void runBackfill()}
        >
          {t("uplBackfillTitles")}
        </button>
        <button
          type="button"
          className="admin-button admin-button-secondary"
          aria-expanded={condensing}
          onClick={() => setCondensing((open) => !open)}
        >
          {t("uplCondenseLabels")}
        </button>
        {backfill && <span className="admin-muted">{backfill}</span>}
      </div>
      {condensing && <CondenseTool onClose={() => setCondensing(false)} onApplied={reload} />}
      {filters.category && (
        <div className="admin-toolbar upl-bulk">
          <span>{t("uplBulkAssignLabel", { name: categoryName })}</span>
          <select
            className="admin-input"
            value={bulkSupplier}
            onChange={(e) => setBulkSupplier(e.target.value)}
          >
            <option value="">{t("uplUnassignedClear")}</option>
            {supplierList.map((s) => (
              <option key={s.id} value={s.id}>
                {s.name}
              </option>
            ))}
          </select>
          <button
            type="button"
            className="admin-button admin-button-primary"
            onClick={() => void applyBulk()}
          >
            {t("uplApply")}
          </button>
        </div>
      )}
      {list.isLoading ? (
        Array.from({ length: SKELETON_ROWS }, (_, i) => (
          <div key={i} className="admin-skeleton upl-skeleton" />
        ))
      ) : rows.length === 0 ? (
        <p className="admin-empty">{t("uplNoMatch")}</p>
      ) : reorderable ? (
        <DndContext sensors={sensors} collisionDetection={closestCenter} onDragEnd={(e) => void onDragEnd(e)}>
          <SortableContext
            items={rows.filter((r) => r.source === "domestic").map((r) => r.id)}
            strategy={verticalListSortingStrategy}
          >
            {rows.map((item) =>
              item.source === "domestic" ? (
                <SortableRow key={item.id} id={item.id} gripLabel={t("dragToReorder")}>
                  {(grip) => domesticRow(item, grip)}
                </SortableRow>
              ) : (
                supplierItemRow(item)
              ),
            )}
          </SortableContext>
        </DndContext>
      ) : (
        rows.map((item) =>
          item.source === "domestic" ? <div key={item.id}>{domesticRow(item)}</div> : supplierItemRow(item),
        )
      )}
      {list.hasNextPage && (
        <button
          type="button"
          className="admin-button admin-button-secondary upl-more"
          disabled={list.isFetchingNextPage}
          onClick={() => void list.fetchNextPage()}
        >
          {t("uplLoadMore")}
        </button>
      )}
    </div>
  );
}
