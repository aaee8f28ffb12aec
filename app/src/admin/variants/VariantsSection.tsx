import { useDraggable } from "@dnd-kit/core";
import { useEffect, useRef, useState } from "react";
import { toast } from "../../core/frame/toasts";
import { postJson } from "../../core/http";
import { useLocale, useTexts } from "../../core/i18n";
import { errorText } from "../categories/categories-model";
import type {
  ConsoleSubcategory,
  LogicalVariant,
  LvMember,
  LvSegment,
  PricingMode,
  SourcingMode,
} from "../core/procedures";
import { useAdminRpc, useAdminSession } from "../core/session-context";
import { consoleLanguage } from "../texts";
import { MergePanel } from "./MergePanel";
import { PendingZone } from "./PendingZone";
import { useVariantsRevision } from "./variants-revision";
import {
  costRange,
  FOCUS_PAGE_SIZE,
  isSoldOut,
  memberBadge,
  money,
  nextPricingMode,
  PAGE_SIZE,
  pageCount,
  sourcingKey,
  stockRefreshOutcome,
  variantForm,
  variantName,
  variantSave,
} from "./variants-model";
import "./variants.css";

const SEGMENTS: readonly [LvSegment, string][] = [
  ["all", "lvSegAll"],
  ["merged", "lvSegMerged"],
  ["single", "lvSegSingle"],
  ["pending", "lvSegPending"],
];
const SOURCING: readonly SourcingMode[] = [null, "pool", "direct"];
const PRICING_KEY: Record<PricingMode, string> = {
  max: "lvPricingMax",
  min: "lvPricingMin",
  median: "lvPricingMedian",
  manual: "lvPricingManual",
};

/** What the move dialog needs of a variant. */
export interface VariantToMove {
  lvId: number;
  memberCount: number;
  primaryExternalId: number;
  name: string;
}

export function VariantsSection(props: {
  category: string;
  sub: ConsoleSubcategory;
  /** A member to bring into view once (handed over by the category panel). */
  focusExternalId?: number | null;
  onFocusDone?(): void;
  openMove(variant: VariantToMove): void;
}) {
  const t = useTexts("admin");
  const rpc = useAdminRpc();
  const suppliers = rpc.suppliers.list.useQuery(undefined, { staleTime: 60_000 }).data ?? [];
  const revision = useVariantsRevision();
  const [supplier, setSupplier] = useState("all");
  const [segment, setSegment] = useState<LvSegment>("all");
  const [search, setSearch] = useState("");
  const [page, setPage] = useState(1);
  const [mergeOpen, setMergeOpen] = useState(false);
  const focusing = props.focusExternalId != null;
  const scope = { category: props.category, subcategory: props.sub.code };
  const supplierCode = supplier === "all" ? undefined : supplier;
  const list = rpc.categories.listLogicalVariants.useQuery({
    ...scope,
    page: focusing ? 1 : page,
    pageSize: focusing ? FOCUS_PAGE_SIZE : PAGE_SIZE,
    filter: segment,
    ...(supplierCode && { supplierCode }),
    ...(search.trim() && { search: search.trim() }),
  });
  const bulkSourcing = rpc.categories.bulkSetLogicalVariantSourcing.useMutation();
  const bulkDisplay = rpc.categories.bulkSetLogicalVariantDisplay.useMutation();
  const supplierName = (code: string) => suppliers.find((s) => s.code === code)?.name ?? code;
  const { refetch } = list;
  const reload = () => refetch();

  useEffect(() => {
    if (revision) void refetch();
  }, [revision, refetch]);

  // Focus: all suppliers, first page, then the row holding the member.
  const { focusExternalId, onFocusDone } = props;
  const [highlighted, setHighlighted] = useState<number | null>(null);
  useEffect(() => {
    if (focusExternalId == null) return;
    setSupplier("all");
    setPage(1);
  }, [focusExternalId]);
  useEffect(() => {
    if (focusExternalId == null || !list.data || list.isFetching) return;
    const match = list.data.items.find((v) => v.members.some((m) => m.externalId === focusExternalId));
    if (match) setHighlighted(match.id);
    onFocusDone?.();
  }, [focusExternalId, list.data, list.isFetching, onFocusDone]);
  useEffect(() => {
    if (highlighted === null) return;
    const timer = setTimeout(() => setHighlighted(null), 1800);
    return () => clearTimeout(timer);
  }, [highlighted]);

  const choose = (change: () => void) => {
    change();
    setPage(1);
  };

  const runBulk = async (send: () => Promise<unknown>) => {
    try {
      await send();
      await reload();
      toast.success(t("toastSaved"));
    } catch (error) {
      toast.error(errorText(error, t("toastSaveFail")));
    }
  };

  const data = list.data;
  const counts = data?.counts ?? { all: 0, merged: 0, single: 0, pending: 0 };
  const pages = pageCount(data?.total ?? 0, PAGE_SIZE);
  const scopeNote = supplierCode
    ? ` ${t("variantBulkScopeSupplier", { name: supplierName(supplierCode) })}`
    : "";

  return (
    <div className="cat-section lv-section" data-section="variants">
      <p className="admin-muted">{t("lvHint")}</p>
      <div className="lv-filters">
        <select
          className="admin-input"
          aria-label={t("variantSupplierAll", { count: counts.all })}
          value={supplier}
          onChange={(e) => choose(() => setSupplier(e.target.value))}
        >
          <option value="all">{t("variantSupplierAll", { count: counts.all })}</option>
          {(data?.supplierFacets ?? []).map((facet) => (
            <option key={facet.code} value={facet.code}>
              {supplierName(facet.code)} ({facet.count})
            </option>
          ))}
        </select>
        <span className="lv-segments" role="group">
          {SEGMENTS.map(([key, label]) => (
            <button
              key={key}
              type="button"
              className="admin-chip"
              aria-pressed={segment === key}
              onClick={() => choose(() => setSegment(key))}
            >
              {t(label)} {counts[key]}
            </button>
          ))}
        </span>
        <input
          className="admin-input lv-search"
          type="search"
          aria-label={t("lvSearchPlaceholder")}
          placeholder={t("lvSearchPlaceholder")}
          value={search}
          onChange={(e) => choose(() => setSearch(e.target.value))}
        />
        <button
          type="button"
          className="admin-button admin-button-secondary"
          aria-expanded={mergeOpen}
          onClick={() => setMergeOpen(!mergeOpen)}
        >
          ✦ {t("lvMergeBtn")}
        </button>
      </div>
      <div className="lv-bulk">
        <span>{t("variantBulkSourcingLabel")}</span>
        {SOURCING.map((mode) => (
          <button
            key={String(mode)}
            type="button"
            className="admin-chip"
            onClick={() =>
              void runBulk(() =>
                bulkSourcing.mutateAsync({ ...scope, mode, ...(supplierCode && { supplierCode }) }),
              )
            }
          >
            {t(sourcingKey(mode))}
          </button>
        ))}
        <span>{t("variantBulkDisplayLabel")}</span>
        {([true, false] as const).map((enabled) => (
          <button
            key={String(enabled)}
            type="button"
            className="admin-chip"
            onClick={() =>
              void runBulk(() =>
                bulkDisplay.mutateAsync({ ...scope, enabled, ...(supplierCode && { supplierCode }) }),
              )
            }
          >
            {t(enabled ? "variantBulkEnableAll" : "variantBulkDisableAll")}
          </button>
        ))}
        {scopeNote && <span className="admin-muted">{scopeNote}</span>}
      </div>
      {mergeOpen && <MergePanel {...scope} onApplied={reload} onClose={() => setMergeOpen(false)} />}
      {list.isLoading ? (
        <div className="admin-skeleton lv-skeleton" />
      ) : data && data.items.length === 0 ? (
        <p className="admin-empty">{t("lvSegEmpty")}</p>
      ) : (
        <ul className="lv-rows">
          {data?.items.map((variant) => (
            <VariantRow
              key={`${variant.id}:${variant.pricingMode}:${String(variant.sourcingMode)}:${variant.enabled}`}
              variant={variant}
              subcategoryId={props.sub.id}
              highlighted={highlighted === variant.id}
              supplierName={supplierName}
              reload={reload}
              openMove={props.openMove}
            />
          ))}
        </ul>
      )}
      {!focusing && pages > 1 && (
        <div className="lv-pager">
          <button
            type="button"
            className="admin-button admin-button-secondary"
            disabled={page <= 1}
            onClick={() => setPage(page - 1)}
          >
            {t("variantPagePrev")}
          </button>
          <span>{t("variantPageInfo", { page, pages, total: data?.total ?? 0 })}</span>
          <button
            type="button"
            className="admin-button admin-button-secondary"
            disabled={page >= pages}
            onClick={() => setPage(page + 1)}
          >
            {t("variantPageNext")}
          </button>
        </div>
      )}
      <PendingZone {...scope} count={counts.pending} onResolved={reload} />
    </div>
  );
}

function VariantRow(props: {
  variant: LogicalVariant;
  subcategoryId: number;
  highlighted: boolean;
  supplierName(code: string): string;
  reload(): Promise<unknown>;
  openMove(variant: VariantToMove): void;
}) {
  const t = useTexts("admin");
  const lang = consoleLanguage(useLocale().locale);
  const rpc = useAdminRpc();
  const setDisplay = rpc.categories.setLogicalVariantDisplay.useMutation();
  const { variant } = props;
  const [pricing, setPricing] = useState(variant.pricingMode);
  const [sourcing, setSourcing] = useState<SourcingMode>(variant.sourcingMode);
  const [enabled, setEnabled] = useState(variant.enabled);
  const [expanded, setExpanded] = useState(false);
  const [editing, setEditing] = useState(false);
  const rowRef = useRef<HTMLLIElement>(null);
  const primary = variant.members[0];
  const name = variantName(variant, lang);
  const toMove: VariantToMove | null = primary
    ? { lvId: variant.id, memberCount: variant.memberCount, primaryExternalId: primary.externalId, name }
    : null;
  const drag = useDraggable({
    id: `lv:${variant.id}`,
    disabled: !toMove,
    data: { variant: toMove, subcategoryId: props.subcategoryId },
  });

  useEffect(() => {
    if (!props.highlighted) return;
    rowRef.current?.scrollIntoView?.({ block: "nearest" });
    setExpanded(true);
  }, [props.highlighted]);

  // Shown at once, sent, and put back when the service refuses.
  const optimistic = async <T,>(
    set: (value: T) => void,
    next: T,
    previous: T,
    send: () => Promise<unknown>,
  ) => {
    set(next);
    try {
      await send();
      return true;
    } catch (error) {
      set(previous);
      toast.error(errorText(error, t("toastSaveFail")));
      return false;
    }
  };

  const cyclePricing = async () => {
    const next = nextPricingMode(pricing);
    if (
      await optimistic(setPricing, next, pricing, () =>
        setDisplay.mutateAsync({ id: variant.id, pricingMode: next }),
      )
    ) {
      toast.success(t("lvPricingChanged", { mode: t(PRICING_KEY[next]) }));
      await props.reload();
    }
  };

  const chooseSourcing = async (mode: SourcingMode) => {
    if (
      await optimistic(setSourcing, mode, sourcing, () =>
        setDisplay.mutateAsync({ id: variant.id, sourcingMode: mode }),
      )
    ) {
      toast.success(t("toastSaved"));
      await props.reload();
    }
  };

  const flipEnabled = async () => {
    const next = !enabled;
    if (
      await optimistic(setEnabled, next, enabled, () =>
        setDisplay.mutateAsync({ id: variant.id, enabled: next }),
      )
    ) {
      toast.success(t(next ? "toastEnabled" : "toastDisabled"));
      await props.reload();
    }
  };

  const soldOut = isSoldOut(variant);
  return (
    <li
      ref={(node) => {
        rowRef.current = node;
        drag.setNodeRef(node);
      }}
      className="lv-row"
      data-lv={variant.id}
      data-highlight={props.highlighted || undefined}
      data-dragging={drag.isDragging || undefined}
      data-disabled={!enabled || undefined}
    >
      <div className="lv-row-summary">
        <button
          type="button"
          className="cat-grip"
          aria-label={t("variantDragToMove")}
          title={t("variantDragToMove")}
          {...drag.attributes}
          {...drag.listeners}
        >
          ⠿
        </button>
        <button
          type="button"
          className="admin-link lv-expand"
          aria-expanded={expanded}
          aria-label={t("lvExpandMembers")}
          title={t("lvExpandMembers")}
          onClick={() => setExpanded(!expanded)}
        >
          {expanded ? "▾" : "▸"}
        </button>
        <span className="lv-name">
          <strong>{name}</strong>{" "}
          {variant.status === "pending_review" ? (
            <span className="lv-chip lv-chip-pending">{t("lvPendingChip")}</span>
          ) : (
            <span className="lv-chip">{t("lvMemberCount", { count: variant.memberCount })}</span>
          )}
          <span className="admin-muted lv-stock">
            {t("variantStockLocal", { count: variant.stockPool })} ·{" "}
            {t("variantStockDirect", { count: variant.stockDirect })}
            {soldOut && <span className="lv-chip lv-chip-soldout"> {t("lvSoldOut")}</span>} ·{" "}
            {costRange(variant)}
          </span>
        </span>
        <span className="lv-row-actions">
          <button
            type="button"
            className="admin-chip lv-pricing"
            title={t("lvPricingHint")}
            onClick={() => void cyclePricing()}
          >
            ${money(variant.priceCost)} · {t(PRICING_KEY[pricing])}
          </button>
          <select
            className="admin-input lv-sourcing"
            aria-label={t("variantBulkSourcingLabel")}
            value={sourcing ?? ""}
            onChange={(e) => void chooseSourcing((e.target.value || null) as SourcingMode)}
          >
            {SOURCING.map((mode) => (
              <option key={String(mode)} value={mode ?? ""}>
                {t(sourcingKey(mode))}
              </option>
            ))}
          </select>
          <label className="cat-switch">
            <input type="checkbox" role="switch" checked={enabled} onChange={() => void flipEnabled()} />
            {t("enableBtn")}
          </label>
          <button
            type="button"
            className="admin-link"
            onClick={() => {
              if (!editing) setExpanded(true);
              setEditing(!editing);
            }}
          >
            {t(editing ? "collapseBtn" : "tabEdit")}
          </button>
          {toMove && (
            <button type="button" className="admin-link" onClick={() => props.openMove(toMove)}>
              {t("catMoveVarBtn")}
            </button>
          )}
        </span>
      </div>
      {editing && (
        <EditForm
          variant={variant}
          pricing={pricing}
          enabled={enabled}
          reload={props.reload}
          onClose={() => setEditing(false)}
        />
      )}
      {expanded && (
        <ul className="lv-members">
          {variant.members.map((member, index) => (
            <MemberRow
              key={member.externalId}
              member={member}
              index={index}
              supplierName={props.supplierName}
              reload={props.reload}
            />
          ))}
        </ul>
      )}
    </li>
  );
}

function EditForm(props: {
  variant: LogicalVariant;
  pricing: PricingMode;
  enabled: boolean;
  reload(): Promise<unknown>;
  onClose(): void;
}) {
  const t = useTexts("admin");
  const setDisplay = useAdminRpc().categories.setLogicalVariantDisplay.useMutation();
  const [form, setForm] = useState(() => variantForm(props.variant));
  const primary = props.variant.members[0];

  const save = async () => {
    try {
      await setDisplay.mutateAsync(variantSave(props.variant, form, props.pricing, props.enabled));
      toast.success(t("toastSaved"));
      props.onClose();
      await props.reload();
    } catch (error) {
      toast.error(errorText(error, t("toastSaveFail")));
    }
  };

  const field = (key: keyof typeof form, label: string, placeholder = "", type = "text") => (
    <label className="cat-field">
      {t(label)}
      <input
        className="admin-input"
        type={type}
        value={form[key]}
        placeholder={placeholder}
        onChange={(e) => setForm({ ...form, [key]: e.target.value })}
      />
    </label>
  );

  return (
    <div className="lv-edit">
      <div className="cat-names">
        {field("labelZh", "variantNameZh", primary?.titleZh || primary?.title || "")}
        {field("labelEn", "variantNameEn", primary?.title ?? "")}
      </div>
      <div className="cat-names">
        {field("descZh", "variantDescZh")}
        {field("descEn", "variantDescEn")}
      </div>
      <div className="cat-names">
        {field("sortOrder", "sortField", "", "number")}
        {props.pricing === "manual" && field("manualCost", "lvManualCostLabel", "", "number")}
      </div>
      <div className="cat-actions">
        <button type="button" className="admin-button admin-button-primary" onClick={() => void save()}>
          {t("saveBtn")}
        </button>
      </div>
    </div>
  );
}

function MemberRow(props: {
  member: LvMember;
  index: number;
  supplierName(code: string): string;
  reload(): Promise<unknown>;
}) {
  const t = useTexts("admin");
  const rpc = useAdminRpc();
  const adminFetch = useAdminSession().fetch;
  const setPrimary = rpc.categories.setMemberPrimary.useMutation();
  const setLocked = rpc.categories.setMemberLocked.useMutation();
  const remove = rpc.categories.removeMemberFromLv.useMutation();
  const [refreshing, setRefreshing] = useState(false);
  const { member } = props;
  const externalId = member.externalId;

  const act = async (send: () => Promise<unknown>, success: string) => {
    try {
      await send();
      toast.success(t(success));
      await props.reload();
    } catch (error) {
      toast.error(errorText(error, t("toastOpFail")));
    }
  };

  const refreshStock = async () => {
    setRefreshing(true);
    try {
      const reply = await postJson(
        "/api/accsmarket/products/partners",
        { productId: externalId },
        {},
        adminFetch,
      );
      const outcome = stockRefreshOutcome(reply, t("toastOpFail"));
      if ("error" in outcome) toast.error(outcome.error);
      else {
        toast.success(t("variantStockRefreshed", { count: outcome.stock }));
        await props.reload();
      }
    } catch (error) {
      toast.error(errorText(error, t("toastOpFail")));
    } finally {
      setRefreshing(false);
    }
  };

  return (
    <li className="lv-member" data-member={externalId}>
      <span className="lv-badge" data-primary={props.index === 0 || undefined}>
        {memberBadge(props.index, t("lvPrimaryBadge"))}
      </span>
      <span>{props.supplierName(member.supplierCode)}</span>
      <span className="admin-muted">#{externalId}</span>
      <span className="lv-member-title">{member.titleZh || member.title}</span>
      <span>${money(member.cost)}</span>
      <span className="admin-muted">
        {member.soldOut
          ? t("lvSoldOut")
          : `${t("variantStockLocal", { count: member.localPool })} · ${t("variantStockDirect", { count: member.directStock })}`}
      </span>
      {member.locked && <span aria-label={t("lvLock")}>🔒</span>}
      <span className="lv-member-actions">
        {props.index > 0 && (
          <button
            type="button"
            className="admin-link"
            onClick={() => void act(() => setPrimary.mutateAsync({ externalId }), "lvSetPrimaryDone")}
          >
            {t("lvSetPrimary")}
          </button>
        )}
        <button
          type="button"
          className="admin-link"
          title={t("lvLockHint")}
          onClick={() =>
            void act(() => setLocked.mutateAsync({ externalId, locked: !member.locked }), "toastSaved")
          }
        >
          {t(member.locked ? "lvUnlock" : "lvLock")}
        </button>
        {member.supplierCode === "accsmarket" && (
          <button
            type="button"
            className="admin-link"
            title={t("variantRefreshStockTitle")}
            disabled={refreshing}
            onClick={() => void refreshStock()}
          >
            {t(refreshing ? "variantRefreshing" : "variantRefreshStock")}
          </button>
        )}
        <button
          type="button"
          className="admin-link admin-negative-text"
          title={t("lvRemoveMemberHint")}
          onClick={() => void act(() => remove.mutateAsync({ externalId }), "lvMemberRemoved")}
        >
          {t("lvRemoveMember")}
        </button>
      </span>
    </li>
  );
}
