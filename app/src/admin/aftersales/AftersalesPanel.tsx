import * as Dialog from "@radix-ui/react-dialog";
import { Fragment, useCallback, useEffect, useState } from "react";
import { toast } from "../../core/frame/toasts";
import { postJson } from "../../core/http";
import { useLocale, useTexts } from "../../core/i18n";
import type { AdminOrderListInput, AdminOrderPage, AdminOrderRow } from "../core/procedures";
import { useAdminRpc, useAdminSession } from "../core/session-context";
import { consoleLanguage } from "../texts";
import "../orders-panels.css";
import {
  categoryChoices,
  listInput,
  orderAmount,
  orderTime,
  reissueCount,
  sourceLabel,
  statusLabel,
} from "./aftersales-model";

interface Filters {
  email: string;
  orderId: string;
  category: string;
  refundDue: boolean;
}
const NO_FILTERS: Filters = { email: "", orderId: "", category: "", refundDue: false };
const PAGE = 20;

type Dialogs = { kind: "reissue"; row: AdminOrderRow } | { kind: "resend"; row: AdminOrderRow } | null;

export default function AftersalesPanel() {
  const t = useTexts("admin");
  const language = consoleLanguage(useLocale().locale);
  const session = useAdminSession();
  const rpc = useAdminRpc();
  const platforms = rpc.unifiedProducts.categories.useQuery(undefined, { staleTime: 60_000 });
  const [form, setForm] = useState<Filters>(NO_FILTERS);
  const [applied, setApplied] = useState<Filters>(NO_FILTERS);
  const [rows, setRows] = useState<AdminOrderRow[]>([]);
  const [cursor, setCursor] = useState<string | null>(null);
  const [hasMore, setHasMore] = useState(false);
  const [state, setState] = useState<"loading" | "ready" | "failed">("loading");
  const [open, setOpen] = useState<ReadonlySet<string>>(new Set());
  const [dialog, setDialog] = useState<Dialogs>(null);

  // Never cached: staff always see the orders as they are now.
  const fetchPage = useCallback(
    (input: AdminOrderListInput): Promise<AdminOrderPage> =>
      session.rpc.client.query("orders.adminOrderList", input),
    [session.rpc],
  );

  useEffect(() => {
    let current = true;
    setState("loading");
    setRows([]);
    fetchPage({ ...listInput(applied), limit: PAGE }).then(
      (page) => {
        if (!current) return;
        setRows(page.rows);
        setCursor(page.nextCursor);
        setHasMore(page.hasMore);
        setState("ready");
      },
      () => current && setState("failed"),
    );
    return () => {
      current = false;
    };
  }, [applied, fetchPage]);

  const loadMore = () => {
    if (!cursor) return;
    fetchPage({ ...listInput(applied), limit: PAGE, beforeId: cursor }).then(
      (page) => {
        setRows((shown) => [...shown, ...page.rows]);
        setCursor(page.nextCursor);
        setHasMore(page.hasMore);
      },
      (error: Error) => toast.error(error.message || t("aftersalesLoadFail")),
    );
  };

  const refreshRow = async (orderId: string) => {
    try {
      const page = await fetchPage({ orderId, limit: 1 });
      const fresh = page.rows.find((r) => r.orderId === orderId);
      if (!fresh) return;
      setRows((shown) => shown.map((r) => (r.orderId === orderId ? fresh : r)));
      setOpen((ids) => new Set(ids).add(orderId));
    } catch {
      // The list keeps what it shows.
    }
  };

  const choices = categoryChoices(platforms.data ?? [], language, t);
  const apply = () => setApplied({ ...form });
  // The chips apply at once, like the reconciliation panel's.
  const showRefundDue = (refundDue: boolean) => {
    setForm((typed) => ({ ...typed, refundDue }));
    setApplied((shown) => ({ ...shown, refundDue }));
  };
  const onEnter = (event: React.KeyboardEvent) => event.key === "Enter" && apply();

  return (
    <section className="admin-panel" data-panel="aftersales">
      <header className="admin-panel-head">
        <div>
          <h2>{t("aftersalesTitle")}</h2>
          <p className="admin-muted">{t("aftersalesDesc")}</p>
        </div>
      </header>

      <div className="admin-card">
        <div className="orders-filters">
          <input
            className="admin-input"
            placeholder={t("aftersalesFilterEmailPh")}
            aria-label={t("aftersalesFilterEmailPh")}
            value={form.email}
            onChange={(e) => setForm({ ...form, email: e.target.value })}
            onKeyDown={onEnter}
          />
          <input
            className="admin-input"
            placeholder={t("aftersalesFilterOrderIdPh")}
            aria-label={t("aftersalesFilterOrderIdPh")}
            value={form.orderId}
            onChange={(e) => setForm({ ...form, orderId: e.target.value })}
            onKeyDown={onEnter}
          />
          <select
            className="admin-input"
            aria-label={t("aftersalesFilterCategory")}
            value={form.category}
            onChange={(e) => setForm({ ...form, category: e.target.value })}
          >
            {choices.map((c) => (
              <option key={c.value} value={c.value}>
                {c.depth ? `\u00a0\u00a0${c.label}` : c.label}
              </option>
            ))}
          </select>
          <button type="button" className="admin-button admin-button-primary" onClick={apply}>
            {t("aftersalesSearch")}
          </button>
          <button
            type="button"
            className="admin-button admin-button-secondary"
            onClick={() => {
              setForm(NO_FILTERS);
              setApplied(NO_FILTERS);
            }}
          >
            {t("aftersalesReset")}
          </button>
        </div>

        <div className="orders-filters">
          <span className="admin-muted">{t("aftersalesFilterShow")}</span>
          <button
            type="button"
            className="admin-chip"
            aria-pressed={!applied.refundDue}
            onClick={() => showRefundDue(false)}
          >
            {t("aftersalesShowAll")}
          </button>
          <button
            type="button"
            className="admin-chip"
            aria-pressed={applied.refundDue}
            onClick={() => showRefundDue(true)}
          >
            {t("aftersalesRefundDue")}
          </button>
        </div>

        <div className="admin-table-wrap">
          <table className="admin-table">
            <thead>
              <tr>
                <th>{t("aftersalesColOrderId")}</th>
                <th>{t("aftersalesColEmail")}</th>
                <th>{t("aftersalesColProduct")}</th>
                <th>{t("aftersalesColSubcategory")}</th>
                <th>{t("aftersalesColQty")}</th>
                <th>{t("aftersalesColAmount")}</th>
                <th>{t("aftersalesColStatus")}</th>
                <th>{t("aftersalesColTime")}</th>
                <th>{t("aftersalesColAction")}</th>
              </tr>
            </thead>
            <tbody>
              {state === "loading" &&
                Array.from({ length: 5 }, (_, i) => (
                  <tr key={i}>
                    <td colSpan={9}>
                      <div className="admin-skeleton" />
                    </td>
                  </tr>
                ))}
              {rows.map((row) => (
                <Fragment key={row.orderId}>
                  <tr data-order={row.orderId}>
                    <td>
                      {row.orderId}
                      {row.records.length > 0 && (
                        <div>
                          <button
                            type="button"
                            className="admin-link"
                            aria-expanded={open.has(row.orderId)}
                            onClick={() =>
                              setOpen((ids) => {
                                const next = new Set(ids);
                                if (next.has(row.orderId)) next.delete(row.orderId);
                                else next.add(row.orderId);
                                return next;
                              })
                            }
                          >
                            {t("aftersalesReissueToggle", { count: row.records.length })}
                          </button>
                        </div>
                      )}
                    </td>
                    <td>{row.email}</td>
                    <td>{row.productTitle}</td>
                    <td>{row.subcategory || "—"}</td>
                    <td>{row.num}</td>
                    <td>{orderAmount(row)}</td>
                    <td>
                      {statusLabel(row.status, t)}
                      {row.refundDue && (
                        <div>
                          <span
                            className="orders-badge orders-badge-danger"
                            title={t("aftersalesRefundDueHint")}
                          >
                            {t("aftersalesRefundDue")}
                          </span>
                        </div>
                      )}
                    </td>
                    <td>{orderTime(row.createdAt, language)}</td>
                    <td>
                      <div className="admin-toolbar">
                        <button
                          type="button"
                          className="admin-button admin-button-secondary"
                          onClick={() => setDialog({ kind: "reissue", row })}
                        >
                          {t("aftersalesReissueBtn")}
                        </button>
                        <button
                          type="button"
                          className="admin-button admin-button-secondary"
                          onClick={() => setDialog({ kind: "resend", row })}
                        >
                          {t("aftersalesResendKamiBtn")}
                        </button>
                      </div>
                    </td>
                  </tr>
                  {open.has(row.orderId) &&
                    row.records.map((r) => (
                      <tr key={r.id} className="admin-subrow" data-record={r.id}>
                        <td colSpan={9}>
                          {"↳ "}
                          {t("aftersalesChildReissue")}{" "}
                          <strong>
                            {r.status === "delivered"
                              ? t("aftersalesRecDelivered")
                              : t("aftersalesRecFailed")}
                          </strong>
                          {` ×${r.num} · ${sourceLabel(r.source, t)} · ${orderTime(r.created_at, language)} · ${r.operator}`}
                          {r.reissue_order_id &&
                            ` · ${r.reissue_order_id}${r.accs_note ? ` · ${r.accs_note}` : ""}`}
                          {r.note && ` · ${t("aftersalesRecNote")}:${r.note}`}
                          {r.status !== "delivered" && r.error && ` · ${r.error}`}
                          {r.status === "delivered" && r.kami && (
                            <details>
                              <summary>{t("aftersalesRecKami")}</summary>
                              <pre className="orders-pre">{r.kami}</pre>
                            </details>
                          )}
                        </td>
                      </tr>
                    ))}
                </Fragment>
              ))}
            </tbody>
          </table>
        </div>
        {state === "ready" && rows.length === 0 && <p className="admin-empty">{t("aftersalesEmpty")}</p>}
        {state === "failed" && <p className="admin-empty">{t("aftersalesLoadFail")}</p>}
        {hasMore && (
          <button type="button" className="admin-button admin-button-secondary" onClick={loadMore}>
            {t("aftersalesLoadMore")}
          </button>
        )}
      </div>

      {dialog?.kind === "reissue" && (
        <ReissueDialog
          row={dialog.row}
          onClose={() => setDialog(null)}
          onDone={() => void refreshRow(dialog.row.orderId)}
        />
      )}
      {dialog?.kind === "resend" && <ResendDialog row={dialog.row} onClose={() => setDialog(null)} />}
    </section>
  );
}

function OrderFacts({ row }: { row: AdminOrderRow }) {
  const t = useTexts("admin");
  return (
    <dl className="admin-muted">
      <div>{`${t("aftersalesColProduct")}:${row.productTitle}`}</div>
      <div>{`${t("aftersalesColOrderId")}:${row.orderId}`}</div>
      <div>{`${t("aftersalesColEmail")}:${row.email}`}</div>
      <div>{`${t("aftersalesColSubcategory")}:${row.subcategory || "—"}`}</div>
    </dl>
  );
}

function ReissueDialog({
  row,
  onClose,
  onDone,
}: {
  row: AdminOrderRow;
  onClose: () => void;
  onDone: () => void;
}) {
  const t = useTexts("admin");
  const session = useAdminSession();
  const [num, setNum] = useState(String(reissueCount(row.num)));
  const [note, setNote] = useState("");
  const [sending, setSending] = useState(false);
  // One key per dialog: a second click or a retry repeats the same request.
  const [key] = useState(() => crypto.randomUUID());

  const confirm = async () => {
    if (sending) return;
    setSending(true);
    try {
      const body: Record<string, unknown> = {
        orderId: row.orderId,
        num: reissueCount(num),
        idempotencyKey: key,
      };
      if (note.trim()) body.note = note.trim();
      const reply = await postJson("/api/admin/reissue", body, {}, session.fetch);
      if (reply.ok && reply.body?.ok) {
        toast.success(t("aftersalesReissueOk"));
        onClose();
      } else {
        const error = typeof reply.body?.error === "string" ? reply.body.error : "";
        toast.error(error ? `${t("aftersalesReissueFail")}:${error}` : t("aftersalesReissueFail"));
      }
    } catch (error) {
      toast.error(`${t("aftersalesReissueFail")}:${(error as Error).message}`);
    } finally {
      setSending(false);
      onDone();
    }
  };

  return (
    <Dialog.Root open onOpenChange={(isOpen) => !isOpen && onClose()}>
      <Dialog.Portal>
        <Dialog.Overlay className="admin-dialog-overlay" />
        <Dialog.Content className="admin-dialog">
          <Dialog.Title className="admin-dialog-title">{t("aftersalesReissueTitle")}</Dialog.Title>
          <OrderFacts row={row} />
          <Dialog.Description className="admin-dialog-text">
            {t(row.isAccs ? "aftersalesReissueHintAccs" : "aftersalesReissueHintKami")}
          </Dialog.Description>
          <label className="orders-field">
            {t("aftersalesReissueNum")}
            <input
              className="admin-input"
              type="number"
              min={1}
              max={100}
              value={num}
              onChange={(e) => setNum(e.target.value)}
            />
          </label>
          <label className="orders-field">
            {t("aftersalesReissueNote")}
            <input
              className="admin-input"
              placeholder={t("aftersalesReissueNotePlaceholder")}
              value={note}
              onChange={(e) => setNote(e.target.value)}
            />
          </label>
          <div className="admin-dialog-actions">
            <Dialog.Close className="admin-button admin-button-secondary">
              {t("aftersalesCancel")}
            </Dialog.Close>
            <button
              type="button"
              className="admin-button admin-button-primary"
              disabled={sending}
              onClick={confirm}
            >
              {t("aftersalesReissueConfirm")}
            </button>
          </div>
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}

function ResendDialog({ row, onClose }: { row: AdminOrderRow; onClose: () => void }) {
  const t = useTexts("admin");
  const session = useAdminSession();
  const [sending, setSending] = useState(false);
  const reissued = row.records.some((r) => r.status === "delivered");

  const confirm = async () => {
    if (sending) return;
    setSending(true);
    try {
      const reply = await postJson("/api/admin/resend-kami", { orderId: row.orderId }, {}, session.fetch);
      if (reply.ok && reply.body?.ok) {
        toast.success(
          t(reply.body.mode === "reissue" ? "aftersalesResendOkReissue" : "aftersalesResendOkOriginal"),
        );
        onClose();
      } else {
        const error = typeof reply.body?.error === "string" ? reply.body.error : "";
        toast.error(error ? `${t("aftersalesResendFail")}:${error}` : t("aftersalesResendFail"));
      }
    } catch (error) {
      toast.error(`${t("aftersalesResendFail")}:${(error as Error).message}`);
    } finally {
      setSending(false);
    }
  };

  return (
    <Dialog.Root open onOpenChange={(isOpen) => !isOpen && onClose()}>
      <Dialog.Portal>
        <Dialog.Overlay className="admin-dialog-overlay" />
        <Dialog.Content className="admin-dialog">
          <Dialog.Title className="admin-dialog-title">{t("aftersalesResendTitle")}</Dialog.Title>
          <OrderFacts row={row} />
          <Dialog.Description className="admin-dialog-text">
            {t(reissued ? "aftersalesResendDescReissue" : "aftersalesResendDescOriginal")}
          </Dialog.Description>
          <div className="admin-dialog-actions">
            <Dialog.Close className="admin-button admin-button-secondary">
              {t("aftersalesCancel")}
            </Dialog.Close>
            <button
              type="button"
              className="admin-button admin-button-primary"
              disabled={sending}
              onClick={confirm}
            >
              {t("aftersalesResendConfirm")}
            </button>
          </div>
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
