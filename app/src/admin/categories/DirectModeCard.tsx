import { useEffect, useState } from "react";
import { toast } from "../../core/frame/toasts";
import { useTexts } from "../../core/i18n";
import { useAdminRpc } from "../core/session-context";
import {
  DIRECT_OPS_DEFAULTS,
  directOpsToSend,
  errorText,
  minutes,
  type DirectOpsForm,
} from "./categories-model";

export function DirectModeCard() {
  const t = useTexts("admin");
  const rpc = useAdminRpc();
  const stored = rpc.settings.getDirectOpsConfig.useQuery(undefined);
  const save = rpc.settings.setDirectOpsConfig.useMutation();
  const [form, setForm] = useState<DirectOpsForm>(DIRECT_OPS_DEFAULTS);
  const [filled, setFilled] = useState(false);

  // The stored values replace the defaults once; later reloads keep the edits.
  useEffect(() => {
    if (!stored.data || filled) return;
    setFilled(true);
    setForm({
      directModeEnabled: stored.data.directModeEnabled,
      healthCronEnabled: stored.data.healthCronEnabled,
      lowBalanceThresholdUsd: String(stored.data.lowBalanceThresholdUsd),
      alertCooldownMs: String(stored.data.alertCooldownMs),
      selectBlockGraceMs: String(stored.data.selectBlockGraceMs),
    });
  }, [stored.data, filled]);

  const submit = async () => {
    const config = directOpsToSend(form);
    if (!config) return toast.error(t("directOpsSaveFail"));
    try {
      await save.mutateAsync(config);
      toast.success(t("directOpsSaved"));
    } catch (error) {
      toast.error(errorText(error, t("directOpsSaveFail")));
    }
  };

  const flag = (key: "directModeEnabled" | "healthCronEnabled", label: string, desc: string) => (
    <label className="cat-switch">
      <input
        type="checkbox"
        role="switch"
        checked={form[key]}
        onChange={() => setForm({ ...form, [key]: !form[key] })}
      />
      <span>
        <strong>{t(label)}</strong> <span className="admin-muted">{t(desc)}</span>
      </span>
    </label>
  );
  const number = (
    key: "lowBalanceThresholdUsd" | "alertCooldownMs" | "selectBlockGraceMs",
    label: string,
  ) => (
    <label className="cat-field">
      {t(label)}
      <input
        className="admin-input"
        inputMode="numeric"
        value={form[key]}
        onChange={(e) => setForm({ ...form, [key]: e.target.value })}
      />
      {key !== "lowBalanceThresholdUsd" && (
        <span className="admin-muted">{t("minutesHint", { n: minutes(form[key]) })}</span>
      )}
    </label>
  );

  return (
    <section className="admin-card cat-direct">
      <div className="admin-card-head">
        <h3>{t("directModeTitle")}</h3>
      </div>
      <p className="admin-muted">{t("directModeCardDesc")}</p>
      {flag("directModeEnabled", "directModeLabel", "directModeDesc")}
      {flag("healthCronEnabled", "healthCronLabel", "healthCronDesc")}
      <div className="cat-names">
        <span>
          {number("lowBalanceThresholdUsd", "lowBalanceLabel")}
          <span className="admin-muted">{t("lowBalanceDesc")}</span>
        </span>
        {number("alertCooldownMs", "alertCooldownLabel")}
        {number("selectBlockGraceMs", "selectGraceLabel")}
      </div>
      <p className="admin-muted">{t("directSubcatHint")}</p>
      <div className="cat-actions">
        <button type="button" className="admin-button admin-button-primary" onClick={() => void submit()}>
          {t("directOpsSaveBtn")}
        </button>
      </div>
    </section>
  );
}
