import { useEffect, useState } from "react";
import { toast } from "../../core/frame/toasts";
import { useTexts } from "../../core/i18n";
import { accsGet, accsPost } from "./accsmarket-api";
import { DEFAULT_RECHARGE_SYSTEM, errorText, RECHARGE_SYSTEMS, type AccsAccount } from "./accsmarket-model";
import { SimpleDialog } from "./accsmarket-ui";

interface Ticket {
  id: number;
  qrDataUrl?: string;
  cryptoAmount?: string;
  payCurrency?: string;
  cryptoAddress?: string;
  paymentUrl?: string;
}

export function RechargeDialog({
  account,
  fetchImpl,
  onClose,
  onArrived,
}: {
  account: AccsAccount;
  fetchImpl: typeof fetch;
  onClose: () => void;
  onArrived: () => Promise<void>;
}) {
  const t = useTexts("admin");
  const [amount, setAmount] = useState("100");
  const [system, setSystem] = useState(DEFAULT_RECHARGE_SYSTEM);
  const [ticket, setTicket] = useState<Ticket | null>(null);
  const [arrived, setArrived] = useState(false);
  const [busy, setBusy] = useState(false);

  // Every 15 s until the money arrives; closing the dialog stops it.
  useEffect(() => {
    if (!ticket || arrived) return;
    const timer = window.setInterval(() => {
      accsGet(fetchImpl, `/api/accsmarket/recharge/status?id=${ticket.id}`)
        .then((reply) => {
          if (reply.ok && reply.body?.["arrived"] === true) {
            setArrived(true);
            toast.success(t("accsRechargeArrived"));
            void onArrived();
          }
        })
        .catch(() => {});
    }, 15_000);
    return () => window.clearInterval(timer);
  }, [ticket, arrived, fetchImpl, t, onArrived]);

  const submit = async () => {
    const sum = Number(amount);
    if (!Number.isFinite(sum) || sum <= 0) {
      toast.error(t("accsRechargeInvalidSum"));
      return;
    }
    setBusy(true);
    try {
      const reply = await accsPost(fetchImpl, "/api/accsmarket/recharge", {
        email: account.email,
        sumUsd: sum,
        paymentSystem: system,
      });
      if (reply.ok && reply.body?.["success"]) setTicket(reply.body as unknown as Ticket);
      else toast.error(errorText(reply.body, t("accsRechargeCreateFail"), reply.status));
    } catch {
      toast.error(t("accsRechargeCreateFail"));
    } finally {
      setBusy(false);
    }
  };

  return (
    <SimpleDialog title={`${t("accsRechargeTitle")} · ${account.email}`} onClose={onClose}>
      {!ticket ? (
        <>
          <label className="admin-field">
            <span>{t("accsRechargeAmount")}</span>
            <input
              className="admin-input"
              type="number"
              min={1}
              max={10000}
              step={1}
              value={amount}
              onChange={(e) => setAmount(e.target.value)}
            />
          </label>
          <label className="admin-field">
            <span>{t("accsRechargeCurrency")}</span>
            <select className="admin-input" value={system} onChange={(e) => setSystem(e.target.value)}>
              {RECHARGE_SYSTEMS.map((s) => (
                <option key={s.value} value={s.value}>
                  {s.label}
                </option>
              ))}
            </select>
          </label>
          <div className="admin-dialog-actions">
            <button type="button" className="admin-button admin-button-secondary" onClick={onClose}>
              {t("accsRechargeCancel")}
            </button>
            <button
              type="button"
              className="admin-button admin-button-primary"
              disabled={busy}
              onClick={() => void submit()}
            >
              {t("accsRechargeSubmit")}
            </button>
          </div>
        </>
      ) : (
        <div className="accs-recharge" data-testid="accs-recharge-ticket">
          <p>{t("accsRechargeCreated")}</p>
          <p className="admin-muted">
            {arrived ? `✓ ${t("accsRechargeArrived")}` : t("accsRechargeWaiting")}
          </p>
          {ticket.qrDataUrl && <img src={ticket.qrDataUrl} alt="" width={180} height={180} />}
          <p>
            {t("accsRechargePayAmount")}: <strong>{ticket.cryptoAmount}</strong> {ticket.payCurrency}
          </p>
          {ticket.cryptoAddress && (
            <p>
              {t("accsRechargePayAddress")}:{" "}
              <button
                type="button"
                className="admin-link"
                title={t("accsRechargeCopy")}
                onClick={() =>
                  void navigator.clipboard
                    ?.writeText(ticket.cryptoAddress!)
                    .then(() => toast.success(t("accsRechargeCopied")))
                }
              >
                {ticket.cryptoAddress}
              </button>
            </p>
          )}
          {ticket.paymentUrl && (
            <a className="admin-link" href={ticket.paymentUrl} target="_blank" rel="noopener noreferrer">
              {t("accsRechargeOpenPage")} ↗
            </a>
          )}
          <div className="admin-dialog-actions">
            <button type="button" className="admin-button admin-button-primary" onClick={onClose}>
              {t("accsRechargeDone")}
            </button>
          </div>
        </div>
      )}
    </SimpleDialog>
  );
}
