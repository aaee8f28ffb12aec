import { useEffect, useMemo, useRef, useState } from "react";
import { useTexts } from "../../core/i18n";
import { accsGet, accsPost } from "./accsmarket-api";
import {
  distinct,
  formatOneDecimal,
  formatPrice,
  INITIAL_SORT,
  itemName,
  needsLiveRefresh,
  shorten,
  sortItems,
  sortMark,
  splitTitle,
  toggleSort,
  type AccsItem,
  type PartnerReply,
  type SortField,
  type SortList,
} from "./accsmarket-model";

type Fetch = typeof fetch;
const PAGE = 20;
const COLUMNS: { field: SortField; key: string }[] = [
  { field: "local_stock", key: "accsColLocalStock" },
  { field: "stock", key: "accsColStock" },
  { field: "price", key: "accsColPrice" },
  { field: "rating", key: "accsColRating" },
  { field: "reject_rate", key: "accsColRejectRate" },
  { field: "sales", key: "accsColSales" },
];

export const MARKET_ORIGIN = "https://accsmarket.com";

interface PartnerView {
  reply: PartnerReply | null;
  error: string | null;
  loading: boolean;
}

// Partner lists by item, loaded once per item while the page lives.
const partnerCache = new Map<number, PartnerView>();

export function SortHeader({
  sort,
  setSort,
  field,
  label,
}: {
  sort: SortList;
  setSort: (s: SortList) => void;
  field: SortField;
  label: string;
}) {
  return (
    <button type="button" className="accs-sort" onClick={() => setSort(toggleSort(sort, field))}>
      {label} {sortMark(sort, field)}
    </button>
  );
}

export function ProductsTab({ items, fetchImpl, now }: { items: AccsItem[]; fetchImpl: Fetch; now: number }) {
  const t = useTexts("admin");
  const [category, setCategory] = useState("");
  const [subcategory, setSubcategory] = useState("");
  const [sort, setSort] = useState<SortList>(INITIAL_SORT);
  const [page, setPage] = useState(1);
  const [open, setOpen] = useState<number | null>(null);

  const categories = useMemo(() => distinct(items.map((i) => i.category)), [items]);
  const subcategories = useMemo(
    () => distinct(items.filter((i) => !category || i.category === category).map((i) => i.subcategory)),
    [items, category],
  );
  const shown = useMemo(
    () =>
      sortItems(
        items.filter(
          (i) => (!category || i.category === category) && (!subcategory || i.subcategory === subcategory),
        ),
        sort,
      ),
    [items, category, subcategory, sort],
  );
  const pages = Math.max(1, Math.ceil(shown.length / PAGE));
  const current = Math.min(page, pages);
  const rows = shown.slice((current - 1) * PAGE, current * PAGE);

  return (
    <div className="accs-products">
      <div className="accs-filters">
        <select
          className="admin-input"
          aria-label={t("accsAllCategories")}
          value={category}
          onChange={(e) => {
            setCategory(e.target.value);
            setSubcategory("");
            setPage(1);
          }}
        >
          <option value="">{t("accsAllCategories")}</option>
          {categories.map((c) => (
            <option key={c}>{c}</option>
          ))}
        </select>
        <select
          className="admin-input"
          aria-label={t("accsAllSubcategories")}
          value={subcategory}
          onChange={(e) => {
            setSubcategory(e.target.value);
            setPage(1);
          }}
        >
          <option value="">{t("accsAllSubcategories")}</option>
          {subcategories.map((c) => (
            <option key={c}>{c}</option>
          ))}
        </select>
      </div>
      {rows.length === 0 ? (
        <p className="admin-muted accs-empty">{t("accsNoProducts")}</p>
      ) : (
        <div className="admin-table-wrap">
          <table className="admin-table accs-table" data-testid="accs-products">
            <thead>
              <tr>
                <th>{t("accsColTitle")}</th>
                {COLUMNS.map((c) => (
                  <th key={c.field}>
                    <SortHeader sort={sort} setSort={setSort} field={c.field} label={t(c.key)} />
                  </th>
                ))}
                <th>{t("accsColExpand")}</th>
              </tr>
            </thead>
            <tbody>
              {rows.map((item) => {
                const { description } = splitTitle(item.title);
                return [
                  <tr key={item.external_id}>
                    <td className="accs-title-cell">
                      <a
                        className="admin-link"
                        href={MARKET_ORIGIN + item.url}
                        target="_blank"
                        rel="noopener noreferrer"
                      >
                        {itemName(item)}
                      </a>
                      {description && <div className="admin-muted">{shorten(description, 118)}</div>}
                      <div className="admin-muted">#{item.external_id}</div>
                    </td>
                    <td>
                      <span className="admin-chip" data-highlight={item.local_stock > 0 || undefined}>
                        {item.local_stock}
                      </span>
                    </td>
                    <td>{item.stock}</td>
                    <td>{formatPrice(item.price)}</td>
                    <td>{item.rating ? `★${formatOneDecimal(item.rating)}` : "—"}</td>
                    <td className={item.reject_rate > 5 ? "accs-warning" : undefined}>
                      {item.reject_rate ? `${formatOneDecimal(item.reject_rate)}%` : "—"}
                    </td>
                    <td>{item.sales ? `${item.sales}+` : "—"}</td>
                    <td>
                      <button
                        type="button"
                        className="admin-button admin-button-secondary"
                        aria-expanded={open === item.external_id}
                        onClick={() => setOpen(open === item.external_id ? null : item.external_id)}
                      >
                        {t("accsColExpand")} {open === item.external_id ? "▴" : "▾"}
                      </button>
                    </td>
                  </tr>,
                  open === item.external_id && (
                    <tr key={`${item.external_id}-partners`} className="accs-partner-row">
                      <td colSpan={COLUMNS.length + 2}>
                        <PartnerList item={item} fetchImpl={fetchImpl} now={now} />
                      </td>
                    </tr>
                  ),
                ];
              })}
            </tbody>
          </table>
        </div>
      )}
      {pages > 1 && (
        <div className="accs-pager">
          <button
            type="button"
            className="admin-button admin-button-secondary"
            disabled={current <= 1}
            onClick={() => setPage(current - 1)}
          >
            {t("accsPrevPage")}
          </button>
          <span>{t("accsPageOf", { page: current, pages })}</span>
          <button
            type="button"
            className="admin-button admin-button-secondary"
            disabled={current >= pages}
            onClick={() => setPage(current + 1)}
          >
            {t("accsNextPage")}
          </button>
        </div>
      )}
    </div>
  );
}

export function SyncStateLine({ reply }: { reply: PartnerReply }) {
  const t = useTexts("admin");
  const state = reply.syncState;
  if (state.status === "never") return <p className="admin-muted">{t("accsPartnerSyncNever")}</p>;
  if (state.status === "empty") return <p className="admin-muted">{t("accsPartnerSyncEmpty")}</p>;
  return (
    <p className="admin-muted">
      {t("accsPartnerSyncAt", {
        time: state.lastSyncedAt ? new Date(state.lastSyncedAt).toLocaleString() : "—",
      })}
    </p>
  );
}

function PartnerList({ item, fetchImpl, now }: { item: AccsItem; fetchImpl: Fetch; now: number }) {
  const t = useTexts("admin");
  const [view, setView] = useState<PartnerView>(
    () => partnerCache.get(item.external_id) ?? { reply: null, error: null, loading: false },
  );
  const running = useRef(false);
  const update = (next: PartnerView) => {
    partnerCache.set(item.external_id, next);
    setView(next);
  };

  const load = async () => {
    if (running.current) return;
    running.current = true;
    update({ reply: null, error: null, loading: true });
    try {
      const cached = await accsGet<PartnerReply>(
        fetchImpl,
        `/api/accsmarket/products/partners?productId=${item.external_id}`,
      );
      let reply: PartnerReply | null = null;
      if (cached.ok && cached.body) reply = cached.body;
      else if (cached.status !== 404) {
        const body = cached.body as Record<string, unknown> | null;
        update({ reply: null, error: String(body?.["error"] ?? t("accsPartnerLoadFailed")), loading: false });
        return;
      }
      let error: string | null = null;
      if (!reply || needsLiveRefresh(reply.syncState, now)) {
        const live = await accsPost<PartnerReply>(fetchImpl, "/api/accsmarket/products/partners", {
          productId: item.external_id,
        });
        if (live.ok && live.body) {
          reply = reply ? { ...reply, ...live.body } : live.body;
          if (live.body.degraded || live.body.error) error = live.body.error ?? t("accsPartnerFetchFailed");
        } else {
          const body = live.body as Record<string, unknown> | null;
          error = String(body?.["error"] ?? t("accsPartnerFetchFailed"));
        }
      }
      update({ reply, error, loading: false });
    } catch {
      update({ reply: null, error: t("accsPartnerLoadFailed"), loading: false });
    } finally {
      running.current = false;
    }
  };

  useEffect(() => {
    if (!partnerCache.has(item.external_id)) void load();
    // Loaded once per item.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [item.external_id]);

  const retry = () => {
    partnerCache.delete(item.external_id);
    void load();
  };
  const { reply, error, loading } = view;
  if (loading) return <p className="admin-muted">{t("accsPartnerLoading")}</p>;
  const offers = reply?.partners ?? [];
  const delisted = reply?.delistedStock ?? [];
  const name = splitTitle(item.title).name || `#${item.external_id}`;
  return (
    <div className="accs-partners" data-testid="accs-partners">
      {error && (
        <p className="accs-warning">
          ⚠ {error}{" "}
          <button type="button" className="admin-link" onClick={retry}>
            {t("accsPartnerRetry")}
          </button>
        </p>
      )}
      {reply && <SyncStateLine reply={reply} />}
      {offers.length > 0 && (
        <>
          <h4>
            {t("accsProductPartnersTitle")} · {name}{" "}
            <span className="admin-chip" title={t("accsPartnerCacheNote")}>
              {t("accsPartnerCacheBadge")}
            </span>
          </h4>
          <ul className="accs-offers">
            {offers.map((offer, index) => (
              <li key={offer.partner_id}>
                <span>
                  #{offer.partner_id} {index === 0 && <em>{t("accsPartnerLowest")}</em>}
                </span>
                <span>{offer.qty} pcs</span>
                <span>
                  {t("accsColLocalStock")} {offer.local_stock ?? 0}
                </span>
                <span>${offer.price.toFixed(3)}</span>
              </li>
            ))}
          </ul>
        </>
      )}
      {delisted.length > 0 && (
        <>
          <h4 title={t("accsPartnerDelistedNote")}>{t("accsPartnerDelistedTitle")}</h4>
          <ul className="accs-offers">
            {delisted.map((entry) => (
              <li key={entry.partner_id ?? "unknown"}>
                <span>{entry.partner_id ? `#${entry.partner_id}` : t("accsPartnerDelistedUnknown")}</span>
                <span className="admin-chip">{t("accsPartnerDelistedBadge")}</span>
                <span>{entry.local_stock}</span>
              </li>
            ))}
          </ul>
        </>
      )}
      {offers.length === 0 && delisted.length === 0 && !error && (
        <p className="admin-muted">{t("accsProductPartnersEmpty")}</p>
      )}
    </div>
  );
}
