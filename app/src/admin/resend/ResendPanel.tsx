import { useCallback, useEffect, useState } from "react";
import { toast } from "../../core/frame/toasts";
import { getJson, postJson } from "../../core/http";
import { useLocale, useTexts } from "../../core/i18n";
import { useAdminRpc, useAdminSession } from "../core/session-context";
import { consoleLanguage } from "../texts";
import "../orders-panels.css";
import {
  groupNumber,
  newRule,
  placeholdersOf,
  type Extraction,
  type InboundMailConfig,
  type MailRule,
  type MailSource,
} from "./resend-rules";

interface MailEvent {
  id: number;
  receivedAt: number;
  from: string | null;
  subject: string | null;
  ruleName: string | null;
  dryRun: boolean;
  outcome: string;
  orderNo: string | null;
  orderId: string | null;
  kami: string | null;
  noticeTitle: string | null;
  noticeText: string | null;
}

const SECRET_SAMPLE = "whsec_xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx";

export default function ResendPanel() {
  const t = useTexts("admin");
  const session = useAdminSession();
  const [config, setConfig] = useState<InboundMailConfig | null>(null);
  const [loadError, setLoadError] = useState("");
  const [secret, setSecret] = useState("");
  const [saving, setSaving] = useState(false);
  const [events, setEvents] = useState<MailEvent[]>([]);

  const loadEvents = useCallback(async () => {
    const reply = await getJson("/api/admin/resend/events", {}, session.fetch);
    if (reply.ok && Array.isArray(reply.body?.events)) setEvents(reply.body.events as MailEvent[]);
  }, [session.fetch]);

  useEffect(() => {
    getJson("/api/admin/resend/config", {}, session.fetch).then(
      (reply) => {
        if (reply.ok && reply.body) setConfig(reply.body as unknown as InboundMailConfig);
        else setLoadError(String(reply.body?.error ?? reply.status));
      },
      (error: Error) => setLoadError(error.message),
    );
    void loadEvents().catch(() => {});
  }, [session.fetch, loadEvents]);

  if (loadError)
    return (
      <section className="admin-panel" data-panel="resend">
        <p className="admin-negative-text">{t("resendLoadFail") + loadError}</p>
      </section>
    );
  if (!config)
    return (
      <section className="admin-panel" data-panel="resend">
        <div className="admin-skeleton" />
        <div className="admin-skeleton" />
      </section>
    );

  const setRule = (index: number, rule: MailRule) =>
    setConfig({ ...config, rules: config.rules.map((r, i) => (i === index ? rule : r)) });

  const save = async () => {
    if (saving) return;
    setSaving(true);
    try {
      const body: Record<string, unknown> = {
        enabled: config.enabled,
        dryRun: config.dryRun,
        rules: config.rules,
      };
      if (secret.trim()) body.signingSecret = secret.trim();
      const reply = await postJson("/api/admin/resend/config", body, {}, session.fetch);
      if (!reply.ok || !reply.body?.ok) {
        toast.error(t("resendSaveFail") + String(reply.body?.error ?? reply.status));
        return;
      }
      setConfig(reply.body as unknown as InboundMailConfig);
      setSecret("");
      toast.success(t("resendSaved"));
    } catch (error) {
      toast.error(t("resendSaveFail") + (error as Error).message);
    } finally {
      setSaving(false);
    }
  };

  const copy = async () => {
    try {
      await navigator.clipboard.writeText(config.webhookUrl);
      toast.success(t("resendCopied"));
    } catch {
      toast.error(t("resendCopyFail"));
    }
  };

  return (
    <section className="admin-panel" data-panel="resend">
      <header className="admin-panel-head">
        <div>
          <h2>{t("resendTitle")}</h2>
          <p className="admin-muted">{t("resendDesc")}</p>
        </div>
        <button type="button" className="admin-button admin-button-primary" disabled={saving} onClick={save}>
          {t("resendSave")}
        </button>
      </header>

      <div className="admin-card">
        <h3>{`📬 ${t("resendSetupTitle")}`}</h3>
        <label className="orders-field">
          {t("resendWebhookUrl")}
          <span className="admin-toolbar">
            <input
              className="admin-input"
              readOnly
              value={config.webhookUrl}
              onFocus={(e) => e.target.select()}
            />
            <button type="button" className="admin-button admin-button-secondary" onClick={copy}>
              {t("resendCopy")}
            </button>
          </span>
        </label>
        <p className="admin-muted">{t("resendWebhookHint")}</p>
        <label className="orders-field">
          Signing Secret
          <input
            className="admin-input"
            type="password"
            autoComplete="new-password"
            placeholder={config.secretSet ? t("resendSecretSet") : SECRET_SAMPLE}
            value={secret}
            onChange={(e) => setSecret(e.target.value)}
          />
        </label>
        <label className="admin-toolbar">
          <input
            type="checkbox"
            checked={config.enabled}
            onChange={(e) => setConfig({ ...config, enabled: e.target.checked })}
          />
          {t("resendEnabled")}
        </label>
        <label className="admin-toolbar">
          <input
            type="checkbox"
            checked={config.dryRun}
            onChange={(e) => setConfig({ ...config, dryRun: e.target.checked })}
          />
          {t("resendDryRun")}
        </label>
        <p className="admin-muted">{t("resendDryRunHint")}</p>
      </div>

      <div className="admin-card">
        <div className="admin-card-head">
          <h3>{t("resendRulesTitle", { count: config.rules.length })}</h3>
          <button
            type="button"
            className="admin-button admin-button-secondary"
            onClick={() => setConfig({ ...config, rules: [...config.rules, newRule(t("resendNewRule"))] })}
          >
            {t("resendAddRule")}
          </button>
        </div>
        {config.rules.length === 0 && <p className="admin-empty">{t("resendNoRules")}</p>}
        {config.rules.map((rule, index) => (
          <RuleEditor
            key={rule.id}
            rule={rule}
            onChange={(next) => setRule(index, next)}
            onDelete={() => setConfig({ ...config, rules: config.rules.filter((_, i) => i !== index) })}
          />
        ))}
      </div>

      <MailEvents events={events} onRefresh={() => void loadEvents().catch(() => {})} />
    </section>
  );
}

function ExtractionEditor({
  label,
  hint,
  value,
  onChange,
}: {
  label: string;
  hint: string;
  value: Extraction;
  onChange: (value: Extraction) => void;
}) {
  const t = useTexts("admin");
  return (
    <div className="orders-field">
      <span>
        {label} <span className="admin-muted">{hint}</span>
      </span>
      <div className="orders-rule-row">
        <select
          className="admin-input"
          aria-label={`${label} source`}
          value={value.source}
          onChange={(e) => onChange({ ...value, source: e.target.value as MailSource })}
        >
          <option value="subject">{t("resendSourceSubject")}</option>
          <option value="text">{t("resendSourceText")}</option>
          <option value="html">{t("resendSourceHtml")}</option>
        </select>
        <input
          className="admin-input"
          aria-label={`${label} regex`}
          placeholder={t("resendRegexPh")}
          value={value.regex}
          onChange={(e) => onChange({ ...value, regex: e.target.value })}
        />
        <input
          className="admin-input"
          aria-label={`${label} ${t("resendGroup")}`}
          type="number"
          min={0}
          value={value.group}
          onChange={(e) => onChange({ ...value, group: groupNumber(e.target.value) })}
        />
      </div>
    </div>
  );
}

function RuleEditor({
  rule,
  onChange,
  onDelete,
}: {
  rule: MailRule;
  onChange: (rule: MailRule) => void;
  onDelete: () => void;
}) {
  const t = useTexts("admin");
  const suppliers = useAdminRpc().suppliers.list.useQuery(undefined);
  return (
    <div className="orders-rule" data-rule={rule.id}>
      <div className="admin-toolbar">
        <input
          className="admin-input"
          aria-label={t("resendRuleName")}
          placeholder={t("resendRuleName")}
          value={rule.name}
          onChange={(e) => onChange({ ...rule, name: e.target.value })}
        />
        <label className="admin-toolbar">
          <input
            type="checkbox"
            checked={rule.enabled}
            onChange={(e) => onChange({ ...rule, enabled: e.target.checked })}
          />
          {t("resendRuleEnabled")}
        </label>
        <button type="button" className="admin-button admin-button-danger" onClick={onDelete}>
          {t("resendRuleDelete")}
        </button>
      </div>
      <div className="admin-muted">{t("resendMatchTitle")}</div>
      <div className="orders-rule-row">
        {(["to", "from", "subject"] as const).map((field) => {
          const label = t(
            field === "to" ? "resendMatchTo" : field === "from" ? "resendMatchFrom" : "resendMatchSubject",
          );
          return (
            <input
              key={field}
              className="admin-input"
              aria-label={label}
              placeholder={label}
              value={rule.match[field]}
              onChange={(e) => onChange({ ...rule, match: { ...rule.match, [field]: e.target.value } })}
            />
          );
        })}
      </div>
      <ExtractionEditor
        label={t("resendOrderNo")}
        hint={t("resendOrderNoHint")}
        value={rule.parse.orderNo}
        onChange={(orderNo) => onChange({ ...rule, parse: { ...rule.parse, orderNo } })}
      />
      <ExtractionEditor
        label={t("resendKami")}
        hint={t("resendKamiHint")}
        value={rule.parse.kami}
        onChange={(kami) => onChange({ ...rule, parse: { ...rule.parse, kami } })}
      />
      <div className="orders-rule-row">
        <label className="admin-toolbar">
          <input
            type="checkbox"
            checked={rule.order.update}
            onChange={(e) => onChange({ ...rule, order: { ...rule.order, update: e.target.checked } })}
          />
          {t("resendUpdateOrder")}
        </label>
        <label className="orders-field">
          {t("resendSetStatus")}
          <input
            className="admin-input"
            placeholder="delivered"
            value={rule.order.setStatus}
            onChange={(e) => onChange({ ...rule, order: { ...rule.order, setStatus: e.target.value } })}
          />
        </label>
        <label className="orders-field">
          {t("resendSupplier")}
          <select
            className="admin-input"
            value={rule.supplierId === null ? "" : String(rule.supplierId)}
            onChange={(e) =>
              onChange({ ...rule, supplierId: e.target.value ? Number(e.target.value) : null })
            }
          >
            <option value="">{t("resendSupplierNone")}</option>
            {(suppliers.data ?? []).map((s) => (
              <option key={s.id} value={s.id}>
                {s.name}
              </option>
            ))}
          </select>
        </label>
      </div>
      <div className="orders-rule-row">
        <label className="orders-field">
          {t("resendLarkTarget")}
          <select
            className="admin-input"
            value={rule.lark.target}
            onChange={(e) =>
              onChange({ ...rule, lark: { ...rule.lark, target: e.target.value as "order" | "system" } })
            }
          >
            <option value="order">{t("resendLarkOrder")}</option>
            <option value="system">{t("resendLarkSystem")}</option>
          </select>
        </label>
        <label className="orders-field">
          {t("resendLarkTitle")}
          <input
            className="admin-input"
            placeholder={t("resendLarkTitlePh")}
            value={rule.lark.title}
            onChange={(e) => onChange({ ...rule, lark: { ...rule.lark, title: e.target.value } })}
          />
        </label>
      </div>
      <label className="orders-field">
        {t("resendLarkTemplate")}
        <textarea
          className="admin-input"
          rows={3}
          value={rule.lark.template}
          onChange={(e) => onChange({ ...rule, lark: { ...rule.lark, template: e.target.value } })}
        />
        <span className="admin-muted">
          {t("resendPlaceholders", { list: placeholdersOf(rule).join(" ") })}
        </span>
      </label>
    </div>
  );
}

function MailEvents({ events, onRefresh }: { events: MailEvent[]; onRefresh: () => void }) {
  const t = useTexts("admin");
  const language = consoleLanguage(useLocale().locale);
  return (
    <div className="admin-card">
      <div className="admin-card-head">
        <h3>{t("resendEventsTitle")}</h3>
        <button type="button" className="admin-button admin-button-secondary" onClick={onRefresh}>
          {t("salesRefresh")}
        </button>
      </div>
      {events.length === 0 ? (
        <p className="admin-empty">{t("resendEventsEmpty")}</p>
      ) : (
        <ul className="presence-list" data-testid="inbound-events">
          {events.map((e) => (
            <li key={e.id} data-outcome={e.outcome}>
              <span>
                {e.dryRun && <span className="orders-badge">{t("resendEventDryRun")}</span>}{" "}
                {t.has(`resendOutcome_${e.outcome}`) ? t(`resendOutcome_${e.outcome}`) : e.outcome}
                {e.orderNo && ` · ${e.orderNo}`}
                {e.ruleName && ` · ${e.ruleName}`}
              </span>
              <span className="admin-muted">
                {new Date(e.receivedAt).toLocaleString(language === "zh" ? "zh-CN" : "en-US", {
                  hour12: false,
                })}
              </span>
              {e.noticeText && <pre className="orders-pre">{`${e.noticeTitle ?? ""}\n${e.noticeText}`}</pre>}
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}
