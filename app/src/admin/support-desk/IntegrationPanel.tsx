import { useEffect, useState } from "react";
import { toast } from "../../core/frame/toasts";
import { postJson } from "../../core/http";
import { useTexts } from "../../core/i18n";
import type { SupportIntegrationConfig, SupportIntegrationInput } from "../core/procedures/settings";
import { useAdminRpc, useAdminSession } from "../core/session-context";
import { secretPlaceholder, testResultLine, type ChannelTestResult } from "./support-desk-model";
import "./support-desk.css";

type Form = SupportIntegrationInput;

const EMPTY: Form = {
  telegram: { botToken: "", webhookSecret: "", supportChatId: "", systemChatId: "", orderChatId: "" },
  lark: {
    appId: "",
    appSecret: "",
    verificationToken: "",
    encryptKey: "",
    supportChatId: "",
    systemChatId: "",
    orderChatId: "",
    adminOpenIds: "",
  },
};

/** The stored ids; secret fields start empty. */
function formFrom(config: SupportIntegrationConfig): Form {
  return {
    telegram: {
      ...EMPTY.telegram,
      ...pick(config.telegram, ["supportChatId", "systemChatId", "orderChatId"]),
    },
    lark: {
      ...EMPTY.lark,
      ...pick(config.lark, ["appId", "supportChatId", "systemChatId", "orderChatId", "adminOpenIds"]),
    },
  };
}

function pick<T extends object, K extends keyof T>(object: T, keys: K[]): Pick<T, K> {
  return Object.fromEntries(keys.map((key) => [key, object[key] ?? ""])) as Pick<T, K>;
}

interface TestResults {
  lark?: ChannelTestResult;
  telegram?: ChannelTestResult;
}

export default function IntegrationPanel() {
  const t = useTexts("admin");
  const rpc = useAdminRpc();
  const session = useAdminSession();
  const config = rpc.settings.getSupportIntegrationConfig.useQuery();
  const save = rpc.settings.setSupportIntegrationConfig.useMutation();
  const [form, setForm] = useState<Form | null>(null);
  const [results, setResults] = useState<TestResults | null>(null);
  const [testing, setTesting] = useState(false);

  useEffect(() => {
    if (form === null && config.data) setForm(formFrom(config.data));
  }, [config.data, form]);

  if (!form || !config.data) return <div className="admin-skeleton" />;
  const stored = config.data;

  const setTelegram = (patch: Partial<Form["telegram"]>) =>
    setForm({ ...form, telegram: { ...form.telegram, ...patch } });
  const setLark = (patch: Partial<Form["lark"]>) => setForm({ ...form, lark: { ...form.lark, ...patch } });

  const submit = async () => {
    try {
      await save.mutateAsync(form);
      setForm({
        telegram: { ...form.telegram, botToken: "", webhookSecret: "" },
        lark: { ...form.lark, appSecret: "", verificationToken: "", encryptKey: "" },
      });
      await config.refetch();
      toast.success(t("supportImSaved"));
    } catch {
      toast.error(t("supportImSaveFail"));
    }
  };

  const test = async () => {
    setTesting(true);
    try {
      const reply = await postJson("/api/admin/support-im-test", {}, {}, session.fetch);
      if (!reply.ok || !reply.body) throw new Error();
      setResults(reply.body as TestResults);
    } catch {
      toast.error(t("supportImTestReqFail"));
    } finally {
      setTesting(false);
    }
  };

  const text = (label: string, value: string, onChange: (v: string) => void) => (
    <label className="support-field">
      {t(label)}
      <input className="admin-input" value={value} onChange={(e) => onChange(e.target.value)} />
    </label>
  );
  const secret = (label: string, value: string, tail: string, onChange: (v: string) => void) => (
    <label className="support-field">
      {t(label)}
      <input
        className="admin-input"
        type="password"
        autoComplete="new-password"
        value={value}
        placeholder={secretPlaceholder(tail, t)}
        onChange={(e) => onChange(e.target.value)}
      />
    </label>
  );
  const chip = (configured: boolean) => (
    <span className="support-status" data-status={configured ? "human" : "closed"}>
      {t(configured ? "supportImConfigured" : "supportImNotConfigured")}
    </span>
  );

  return (
    <section className="admin-panel" data-panel="support-integration">
      <header className="admin-panel-head">
        <div>
          <h2>{t("supportImTitle")}</h2>
          <p className="admin-muted">{t("supportImCardDesc")}</p>
        </div>
      </header>
      <div className="support-channels">
        <div className="admin-card" data-card="telegram">
          <div className="admin-card-head">
            <h3>{t("supportImTelegram")}</h3>
            {chip(stored.telegram.configured)}
          </div>
          <p className="admin-muted">{t("supportImTelegramDesc")}</p>
          {secret("supportImTgToken", form.telegram.botToken, stored.telegram.botToken, (v) =>
            setTelegram({ botToken: v }),
          )}
          {text("supportImTgChatId", form.telegram.supportChatId, (v) => setTelegram({ supportChatId: v }))}
          {text("supportImTgSystemChatId", form.telegram.systemChatId, (v) =>
            setTelegram({ systemChatId: v }),
          )}
          {text("supportImTgOrderChatId", form.telegram.orderChatId, (v) => setTelegram({ orderChatId: v }))}
          {secret(
            "supportImTgWebhookSecret",
            form.telegram.webhookSecret,
            stored.telegram.webhookSecret,
            (v) => setTelegram({ webhookSecret: v }),
          )}
        </div>
        <div className="admin-card" data-card="lark">
          <div className="admin-card-head">
            <h3>{t("supportImLark")}</h3>
            {chip(stored.lark.configured)}
          </div>
          <p className="admin-muted">{t("supportImLarkDesc")}</p>
          {text("supportImLarkAppId", form.lark.appId, (v) => setLark({ appId: v }))}
          {secret("supportImLarkAppSecret", form.lark.appSecret, stored.lark.appSecret, (v) =>
            setLark({ appSecret: v }),
          )}
          {text("supportImLarkChatId", form.lark.supportChatId, (v) => setLark({ supportChatId: v }))}
          {text("supportImLarkSystemChatId", form.lark.systemChatId, (v) => setLark({ systemChatId: v }))}
          {text("supportImLarkOrderChatId", form.lark.orderChatId, (v) => setLark({ orderChatId: v }))}
          {secret(
            "supportImLarkVerifyToken",
            form.lark.verificationToken,
            stored.lark.verificationToken,
            (v) => setLark({ verificationToken: v }),
          )}
          {secret("supportImLarkEncryptKey", form.lark.encryptKey, stored.lark.encryptKey, (v) =>
            setLark({ encryptKey: v }),
          )}
          <label className="support-field">
            {t("supportImLarkAdminOpenIds")}
            <textarea
              className="admin-input"
              rows={3}
              value={form.lark.adminOpenIds}
              placeholder={t("supportImLarkAdminOpenIdsPlaceholder")}
              onChange={(e) => setLark({ adminOpenIds: e.target.value })}
            />
            <span className="admin-muted">{t("supportImLarkAdminOpenIdsHint")}</span>
          </label>
        </div>
      </div>
      <p className="admin-muted">{t("supportImHint")}</p>
      <div className="admin-toolbar">
        <button
          type="button"
          className="admin-button admin-button-primary"
          disabled={save.isPending}
          onClick={submit}
        >
          {t("supportImSaveBtn")}
        </button>
        <button
          type="button"
          className="admin-button admin-button-secondary"
          disabled={testing}
          onClick={test}
        >
          {t("supportImTestBtn")}
        </button>
      </div>
      {results && (
        <div className="admin-card support-test-results" role="status">
          <p data-channel="lark">
            <strong>{t("supportImLark")}</strong> {testResultLine(results.lark, t)}
          </p>
          <p data-channel="telegram">
            <strong>{t("supportImTelegram")}</strong> {testResultLine(results.telegram, t)}
          </p>
        </div>
      )}
    </section>
  );
}
