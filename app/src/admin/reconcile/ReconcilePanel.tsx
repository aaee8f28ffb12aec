import { Fragment, useState } from "react";
import { useLocale, useTexts } from "../../core/i18n";
import type { ReconcileListInput, ReconcileRow } from "../core/procedures";
import { useAdminRpc } from "../core/session-context";
import { consoleLanguage } from "../texts";
import "../orders-panels.css";
import { reconcileCsv, reconcileFileName } from "./reconcile-csv";

const CHANNELS = ["balance", "weixin", "onchain", "nowpayments"] as const;
const STATUSES = ["processing", "delivered", "failed", "refunded"] as const;
const RECHARGE_FUNDED = new Set(["onchain", "nowpayments"]);

const dollarFormat = new Intl.NumberFormat("en-US", { minimumFractionDigits: 2, maximumFractionDigits: 2 });
const dollars = (value: number | null | undefined) =>
  value === null || value === undefined ? "—" : `$${dollarFormat.format(value)}`;

function shownTime(value: Date | string, language: "zh" | "en"): string {
  return new Date(value).toLocaleString(language === "zh" ? "zh-CN" : "en-US", {
    month: "2-digit",
    day: "2-digit",
    hour: "2-digit",
    minute: "2-digit",
    hour12: false,
  });
}

export default function ReconcilePanel() {
  const t = useTexts("admin");
  const language = consoleLanguage(useLocale().locale);
  const rpc = useAdminRpc();
  const [channel, setChannel] = useState<string>("");
  const [status, setStatus] = useState<string>("");
  const [from, setFrom] = useState("");
  const [to, setTo] = useState("");
  const [expanded, setExpanded] = useState<ReadonlySet<number>>(new Set());

  const input: Omit<ReconcileListInput, "cursor"> = { limit: 20 };
  if (channel) input.channel = channel;
  if (status) input.fulfillStatus = status;
  if (from) input.from = from;
  if (to) input.to = to;
  const list = rpc.reconcile.list.useInfiniteQuery(input);
  const rows = list.data?.pages.flatMap((p) => p.rows) ?? [];
  const summary = list.data?.pages[0]?.summary;

  const toggle = (id: number) =>
    setExpanded((ids) => {
      const next = new Set(ids);
      if (next.has(id)) next.delete(id);
      else next.add(id);
      return next;
    });

  const exportCsv = () => {
    const header = [
      t("reconcileColOrder"),
      t("reconcileColProduct"),
      t("reconcileColChannel"),
      t("reconcileColStatus"),
      t("reconcileColSell"),
      t("reconcileColCost"),
      t("reconcileColProfit"),
      "AccsMarket",
      t("reconcileColTime"),
    ];
    const text = reconcileCsv(rows, { header, time: (r) => shownTime(r.createdAt, language) });
    const url = URL.createObjectURL(new Blob([text], { type: "text/csv;charset=utf-8" }));
    const link = document.createElement("a");
    link.href = url;
    link.download = reconcileFileName(new Date());
    link.click();
    setTimeout(() => URL.revokeObjectURL(url), 1000);
  };

  const profitTone = (value: number | undefined) =>
    value === undefined || value === 0 ? "" : value > 0 ? "admin-positive-text" : "admin-negative-text";

  return (
    <section className="admin-panel" data-panel="reconcile">
      <header className="admin-panel-head">
        <div>
          <h2>{t("reconcileTitle")}</h2>
          <p className="admin-muted">{t("reconcileHint")}</p>
        </div>
        <button
          type="button"
          className="admin-button admin-button-secondary"
          disabled={rows.length === 0}
          onClick={exportCsv}
        >
          {t("reconcileExport")}
        </button>
      </header>

      <div className="admin-tiles">
        <div className="admin-tile">
          <div className="admin-muted">{t("reconcileSummaryOrders")}</div>
          <div className="admin-tile-value">{summary ? summary.orderCount : "—"}</div>
        </div>
        <div className="admin-tile">
          <div className="admin-muted">{t("reconcileSummarySell")}</div>
          <div className="admin-tile-value">{summary ? dollars(summary.sellTotal) : "—"}</div>
        </div>
        <div className="admin-tile">
          <div className="admin-muted">{t("reconcileSummaryCost")}</div>
          <div className="admin-tile-value">{summary ? dollars(summary.costTotal) : "—"}</div>
        </div>
        <div className="admin-tile">
          <div className="admin-muted">{t("reconcileSummaryProfit")}</div>
          <div className={`admin-tile-value ${profitTone(summary?.profitTotal)}`}>
            {summary ? dollars(summary.profitTotal) : "—"}
          </div>
        </div>
      </div>

      <div className="admin-card">
        <div className="orders-filters">
          <span className="admin-muted">{t("reconcileFilterChannel")}</span>
          {["", ...CHANNELS].map((c) => (
            <button
              key={c || "all"}
              type="button"
              className="admin-chip"
              aria-pressed={channel === c}
              onClick={() => setChannel(c)}
            >
              {c ? t(`reconcileChannel_${c}`) : t("reconcileChannelAll")}
            </button>
          ))}
        </div>
        <div className="orders-filters">
          <span className="admin-muted">{t("reconcileFilterStatus")}</span>
          {["", ...STATUSES].map((s) => (
            <button
              key={s || "all"}
              type="button"
              className="admin-chip"
              aria-pressed={status === s}
              onClick={() => setStatus(s)}
            >
              {s ? t(`reconcileStatus_${s}`) : t("reconcileStatusAll")}
            </button>
          ))}
        </div>
        <div className="orders-filters">
          <label className="orders-field">
            {t("reconcileFrom")}
            <input
              className="admin-input"
              type="date"
              value={from}
              max={to || undefined}
              onChange={(e) => setFrom(e.target.value)}
            />
          </label>
          <label className="orders-field">
            {t("reconcileTo")}
            <input
              className="admin-input"
              type="date"
              value={to}
              min={from || undefined}
              onChange={(e) => setTo(e.target.value)}
            />
          </label>
        </div>

        <div className="admin-table-wrap">
          <table className="admin-table">
            <thead>
              <tr>
                <th />
                <th>{t("reconcileColOrder")}</th>
                <th>{t("reconcileColProduct")}</th>
                <th>{t("reconcileColChannel")}</th>
                <th>{t("reconcileColStatus")}</th>
                <th>{t("reconcileColSell")}</th>
                <th>{t("reconcileColCost")}</th>
                <th>{t("reconcileColProfit")}</th>
                <th>{t("reconcileColProcure")}</th>
                <th>{t("reconcileColTime")}</th>
              </tr>
            </thead>
            <tbody>
              {list.isPending &&
                Array.from({ length: 5 }, (_, i) => (
                  <tr key={i}>
                    <td colSpan={10}>
                      <div className="admin-skeleton" />
                    </td>
                  </tr>
                ))}
              {rows.map((row) => (
                <Fragment key={row.id}>
                  <ReconcileLine
                    row={row}
                    open={expanded.has(row.id)}
                    onToggle={() => toggle(row.id)}
                    language={language}
                  />
                  {expanded.has(row.id) && (
                    <tr className="admin-subrow">
                      <td colSpan={10}>
                        <ReconcileDetailView id={row.id} language={language} />
                      </td>
                    </tr>
                  )}
                </Fragment>
              ))}
            </tbody>
          </table>
        </div>
        {list.isSuccess && rows.length === 0 && <p className="admin-empty">{t("reconcileEmpty")}</p>}
        {list.isError && <p className="admin-empty">{list.error.message}</p>}
        {list.hasNextPage && (
          <button
            type="button"
            className="admin-button admin-button-secondary"
            disabled={list.isFetchingNextPage}
            onClick={() => void list.fetchNextPage()}
          >
            {t("reconcileLoadMore")}
          </button>
        )}
      </div>
    </section>
  );
}

function ReconcileLine({
  row,
  open,
  onToggle,
  language,
}: {
  row: ReconcileRow;
  open: boolean;
  onToggle: () => void;
  language: "zh" | "en";
}) {
  const t = useTexts("admin");
  const profit = row.profitUsd ?? undefined;
  return (
    <tr data-order={row.orderId} onClick={onToggle} style={{ cursor: "pointer" }}>
      <td>
        <button
          type="button"
          className="admin-link"
          aria-expanded={open}
          aria-label={t(open ? "reconcileCollapseRow" : "reconcileExpandRow")}
          onClick={(e) => {
            e.stopPropagation();
            onToggle();
          }}
        >
          {open ? "▾" : "▸"}
        </button>
      </td>
      <td>
        {row.orderId}
        <div className="admin-muted">{row.email}</div>
      </td>
      <td>{`${row.productTitle} ×${row.num}`}</td>
      <td>
        {t.has(`reconcileChannel_${row.paymentType}`)
          ? t(`reconcileChannel_${row.paymentType}`)
          : row.paymentType}
        {RECHARGE_FUNDED.has(row.paymentType) && (
          <span className="orders-badge">{t("reconcileRechargeTag")}</span>
        )}
      </td>
      <td>{row.fulfillStatus ? t(`reconcileStatus_${row.fulfillStatus}`) : "—"}</td>
      <td>{dollars(row.sellUsd)}</td>
      <td>{dollars(row.costUsd)}</td>
      <td
        className={
          profit === undefined
            ? ""
            : profit > 0
              ? "admin-positive-text"
              : profit < 0
                ? "admin-negative-text"
                : ""
        }
      >
        {dollars(row.profitUsd)}
      </td>
      <td>
        {row.costUsd !== null && row.costUsd !== undefined
          ? `${t("reconcileProcureBalance")}${row.accsPlatformOrder ? ` #${row.accsPlatformOrder}` : ""}`
          : t("reconcileNotProcured")}
      </td>
      <td>{shownTime(row.createdAt, language)}</td>
    </tr>
  );
}

function ReconcileDetailView({ id, language }: { id: number; language: "zh" | "en" }) {
  const t = useTexts("admin");
  const detail = useAdminRpc().reconcile.detail.useQuery({ orderId: id });
  if (detail.isPending) return <div className="admin-skeleton" />;
  if (detail.isError) return <p className="admin-negative-text">{t("reconcileDetailError")}</p>;
  const { snapshot, supplierOrders } = detail.data;
  if (supplierOrders.length === 0)
    return (
      <div>
        <p>{t("reconcileDetailEmpty")}</p>
        {snapshot.costUsd !== null && snapshot.costUsd !== undefined && (
          <p className="admin-muted">
            {`${t("reconcileDetailSnapshotCost")}: ${dollars(snapshot.costUsd)}${snapshot.supplierOrderNo ? ` · #${snapshot.supplierOrderNo}` : ""}`}
          </p>
        )}
      </div>
    );
  return (
    <div className="orders-breakdowns">
      {supplierOrders.map((o) => {
        const statusKey = `reconcileAccsStatus_${o.status}`;
        return (
          <div key={o.id} className="admin-card">
            <div className="admin-card-head">
              <strong>{`${t("reconcileDetailOrderTitle")} #${o.accsOrderId}`}</strong>
              <span
                className="orders-badge"
                title={o.linkType === "snapshot" ? t("reconcileDetailLinkSnapshotHint") : undefined}
              >
                {t(o.linkType === "snapshot" ? "reconcileDetailLinkSnapshot" : "reconcileDetailLinkLive")}
              </span>
            </div>
            {o.account && (
              <div>
                {`${t("reconcileDetailAccountTitle")}: ${o.account.email} · ${t("reconcileDetailAccountBalance")} ${dollars(o.account.balance)} · `}
                {o.account.status === 1
                  ? t("reconcileDetailAccountActive")
                  : o.account.status === null || o.account.status === undefined
                    ? t("reconcileDetailAccountUnknown")
                    : t("reconcileDetailAccountExpired")}
              </div>
            )}
            <div className="admin-muted">
              {o.partnerId && `${t("reconcileDetailPartner")} #${o.partnerId} · `}
              {`${t("reconcileDetailQty")} ${o.quantity} · ${t("reconcileDetailUnitPrice")} ${dollars(o.unitPrice)}`}
            </div>
            <div>
              {`${t("reconcileDetailTotal")} `}
              <strong>{dollars(o.totalPrice)}</strong>
            </div>
            <div className="admin-muted">
              {`${t("reconcileDetailNetwork")}: ${o.paidNetwork === "balance" ? t("reconcileDetailNetBalance") : o.paidNetwork.toUpperCase()}`}
              {` · ${t("reconcileDetailStatus")}: ${t.has(statusKey) ? t(statusKey) : o.status}`}
              {o.deliveredAt &&
                ` · ${t("reconcileDetailDeliveredAt")}: ${shownTime(o.deliveredAt, language)}`}
              {o.cryptoAmount &&
                o.cryptoCurrency &&
                ` · ${t("reconcileDetailCrypto")}: ${o.cryptoAmount} ${o.cryptoCurrency.toUpperCase()}`}
            </div>
          </div>
        );
      })}
    </div>
  );
}
