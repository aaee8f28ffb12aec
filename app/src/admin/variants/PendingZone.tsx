import { useState } from "react";
import { toast } from "../../core/frame/toasts";
import { postJson } from "../../core/http";
import { useTexts } from "../../core/i18n";
import { errorText } from "../categories/categories-model";
import type { PendingLogicalVariant } from "../core/procedures";
import { useAdminRpc, useAdminSession } from "../core/session-context";

export function PendingZone(props: {
  category: string;
  subcategory: string;
  count: number;
  onResolved(): Promise<unknown>;
}) {
  const t = useTexts("admin");
  const adminFetch = useAdminSession().fetch;
  const pending = useAdminRpc().categories.listPendingLogicalVariants.useQuery(
    { category: props.category, subcategory: props.subcategory },
    { enabled: props.count > 0 },
  );
  const [resolving, setResolving] = useState<number | null>(null);

  const resolve = async (item: PendingLogicalVariant, action: "confirm" | "reject") => {
    setResolving(item.id);
    try {
      const reply = await postJson(
        "/api/admin/logical-variants/resolve-pending",
        {
          lvId: item.id,
          action,
          ...(action === "confirm" && item.targetLvId !== null && { targetLvId: item.targetLvId }),
        },
        {},
        adminFetch,
      );
      if (!reply.ok) {
        const error = reply.body?.error;
        throw new Error(typeof error === "string" && error ? error : t("toastOpFail"));
      }
      toast.success(t(action === "confirm" ? "lvPendingConfirmed" : "lvPendingRejected"));
      await Promise.all([props.onResolved(), pending.refetch()]);
    } catch (error) {
      toast.error(errorText(error, t("toastOpFail")));
    } finally {
      setResolving(null);
    }
  };

  const items = props.count > 0 ? (pending.data?.items ?? []) : [];
  return (
    <section className="lv-pending" aria-label={t("lvPendingZoneTitle", { count: props.count })}>
      <h4>⏳ {t("lvPendingZoneTitle", { count: props.count })}</h4>
      <p className="admin-muted">{t("lvPendingZoneHint")}</p>
      {items.length === 0 ? (
        <p className="admin-empty">{t("lvPendingEmpty")}</p>
      ) : (
        <ul className="lv-pending-list">
          {items.map((item) => (
            <li key={item.id} className="lv-pending-item" data-lv={item.id}>
              <span className="admin-muted">
                {item.members.map((m) => `${m.supplierCode} #${m.externalId}`).join(", ")}
              </span>
              <strong>{item.labelZh || item.labelEn || `lv#${item.id}`}</strong>
              <span>
                →{" "}
                {item.targetLabel
                  ? t("lvPendingMergeInto", { name: item.targetLabel })
                  : t("lvPendingStandalone")}
              </span>
              <span className="lv-confidence">
                {t("lvConfidence", { value: item.confidence.toFixed(2) })}
              </span>
              <button
                type="button"
                className="admin-button admin-button-primary"
                disabled={resolving === item.id}
                onClick={() => void resolve(item, "confirm")}
              >
                ✅ {t("lvPendingConfirm")}
              </button>
              <button
                type="button"
                className="admin-button admin-button-secondary"
                disabled={resolving === item.id}
                onClick={() => void resolve(item, "reject")}
              >
                ❌ {t("lvPendingReject")}
              </button>
            </li>
          ))}
        </ul>
      )}
    </section>
  );
}
