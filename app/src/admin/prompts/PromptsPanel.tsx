import { useEffect, useRef, useState } from "react";
import { toast } from "../../core/frame/toasts";
import { getJson, postJson } from "../../core/http";
import { useLocale, useTexts } from "../../core/i18n";
import type { AiPrompt } from "../core/procedures";
import { useAdminRpc, useAdminSession } from "../core/session-context";
import { consoleLanguage, type ConsoleLanguage } from "../texts";
import {
  editablePrompts,
  imgTransConfigOf,
  imgTransRequest,
  otherLocale,
  promptVersion,
  replyError,
  type ImgTransConfig,
  type ImgTransForm,
} from "./prompts-model";
import "./prompts.css";

export default function PromptsPanel() {
  const t = useTexts("admin");
  const language = consoleLanguage(useLocale().locale);
  const prompts = useAdminRpc().prompts.listPrompts.useQuery(undefined);

  return (
    <section className="admin-panel prompts-panel">
      <header className="admin-panel-head">
        <div>
          <h2>{t("aiPromptsTitle")}</h2>
          <p className="admin-muted">{t("aiPromptsHint")}</p>
        </div>
      </header>
      <ImgTransCard />
      {prompts.isError && <p role="alert">{t("aiPromptLoadFailed")}</p>}
      {prompts.isLoading ? (
        <div className="admin-skeleton prompts-skeleton" />
      ) : (
        editablePrompts(prompts.data ?? []).map((prompt) => (
          <PromptEditor
            key={`${prompt.feature}:${language}`}
            prompt={prompt}
            language={language}
            reload={() => void prompts.refetch()}
          />
        ))
      )}
    </section>
  );
}

function PromptEditor(props: { prompt: AiPrompt; language: ConsoleLanguage; reload(): void }) {
  const t = useTexts("admin");
  const rpc = useAdminRpc();
  const adminFetch = useAdminSession().fetch;
  const setPrompt = rpc.prompts.setPrompt.useMutation();
  const resetPrompt = rpc.prompts.resetPrompt.useMutation();
  const { locale, content, isDefault } = promptVersion(props.prompt, props.language);
  const [text, setText] = useState(content);
  const [busy, setBusy] = useState(false);
  // The editor takes the stored text whenever it changes (after a save or reset).
  useEffect(() => setText(content), [content]);
  const area = useRef<HTMLTextAreaElement>(null);
  useEffect(() => {
    const element = area.current;
    if (!element) return;
    element.style.height = "auto";
    element.style.height = `${element.scrollHeight + 2}px`;
  }, [text]);

  const label = props.language === "zh" ? props.prompt.labelZh : props.prompt.labelEn;
  const feature = props.prompt.feature;

  const run = async (work: () => Promise<string>, failure: string) => {
    setBusy(true);
    try {
      toast.success(await work());
      props.reload();
    } catch (error) {
      toast.error((error as Error).message || failure);
    } finally {
      setBusy(false);
    }
  };

  const save = () => {
    if (!text.trim()) return toast.error(t("aiPromptEmpty"));
    void run(async () => {
      await setPrompt.mutateAsync({ feature, content: text, locale });
      return t("aiPromptSaved");
    }, t("settingsFail"));
  };

  const translate = () => {
    if (!text.trim()) return toast.error(t("aiPromptEmpty"));
    void run(async () => {
      await setPrompt.mutateAsync({ feature, content: text, locale });
      const target = otherLocale(locale);
      const reply = await postJson("/api/admin/translate-prompt", { text, target }, {}, adminFetch);
      const translated = reply.body?.translated;
      if (!reply.ok || typeof translated !== "string" || !translated.trim())
        throw new Error(replyError(reply.body, t("aiPromptTranslateFail")));
      await setPrompt.mutateAsync({ feature, content: translated, locale: target });
      return t("aiPromptTranslated");
    }, t("aiPromptTranslateFail"));
  };

  const reset = () =>
    void run(async () => {
      await resetPrompt.mutateAsync({ feature, locale });
      return t("aiPromptReset");
    }, t("settingsFail"));

  return (
    <section className="admin-card prompt-editor" data-feature={feature}>
      <header className="prompt-editor-head">
        <h3>{label}</h3>
        <code className="admin-muted">{feature}</code>
        <span className="admin-chip">{locale}</span>
        {isDefault && <span className="admin-chip prompt-default">{t("aiPromptDefaultBadge")}</span>}
      </header>
      <textarea
        ref={area}
        className="admin-input prompt-text"
        aria-label={label}
        value={text}
        rows={4}
        onChange={(e) => setText(e.target.value)}
      />
      <div className="admin-toolbar">
        <button type="button" className="admin-button admin-button-primary" disabled={busy} onClick={save}>
          {t("aiPromptSaveBtn")}
        </button>
        <button
          type="button"
          className="admin-button admin-button-secondary"
          disabled={busy}
          onClick={translate}
        >
          {t("aiPromptTranslateBtn")}
        </button>
        {!isDefault && (
          <button
            type="button"
            className="admin-button admin-button-secondary"
            disabled={busy}
            onClick={reset}
          >
            {t("aiPromptResetBtn")}
          </button>
        )}
      </div>
    </section>
  );
}

function formOf(config: ImgTransConfig): ImgTransForm {
  return {
    enabled: config.enabled,
    region: config.region,
    detectModel: config.detectModel,
    editModel: config.editModel,
    dryRun: config.dryRun,
    apiKey: "",
  };
}

function ImgTransCard() {
  const t = useTexts("admin");
  const adminFetch = useAdminSession().fetch;
  const [config, setConfig] = useState<ImgTransConfig | null>(null);
  const [form, setForm] = useState<ImgTransForm | null>(null);
  const [busy, setBusy] = useState(false);

  useEffect(() => {
    let live = true;
    void getJson("/api/admin/imgtrans", {}, adminFetch)
      .then((reply) => {
        const loaded = reply.ok ? imgTransConfigOf(reply.body) : null;
        if (live && loaded) {
          setConfig(loaded);
          setForm(formOf(loaded));
        }
      })
      .catch(() => {});
    return () => {
      live = false;
    };
  }, [adminFetch]);

  if (!config || !form) return null;
  const change = (patch: Partial<ImgTransForm>) => setForm({ ...form, ...patch });

  const save = async () => {
    setBusy(true);
    try {
      const reply = await postJson("/api/admin/imgtrans", imgTransRequest(form), {}, adminFetch);
      const saved = reply.ok ? imgTransConfigOf(reply.body) : null;
      if (!saved) throw new Error(replyError(reply.body, t("imgTransSaveFail")));
      setConfig(saved);
      setForm(formOf(saved));
      toast.success(t("imgTransSaved"));
    } catch (error) {
      toast.error((error as Error).message || t("imgTransSaveFail"));
    } finally {
      setBusy(false);
    }
  };

  return (
    <section className="admin-card imgtrans-card">
      <h3>{t("imgTransTitle")}</h3>
      <p className="admin-muted">{t("imgTransHint")}</p>
      <div className="imgtrans-grid">
        <label className="prompts-check">
          <input
            type="checkbox"
            role="switch"
            checked={form.enabled}
            onChange={() => change({ enabled: !form.enabled })}
          />
          {t("imgTransEnabled")}
        </label>
        <label className="admin-field">
          <span>{t("imgTransApiKey")}</span>
          <input
            className="admin-input"
            type="password"
            autoComplete="new-password"
            value={form.apiKey}
            placeholder={
              config.hasKey ? t("imgTransApiKeyConfigured") + config.keyMask : t("imgTransApiKeyPlaceholder")
            }
            onChange={(e) => change({ apiKey: e.target.value })}
          />
        </label>
        <label className="admin-field">
          <span>{t("imgTransRegion")}</span>
          <select
            className="admin-input"
            value={form.region}
            onChange={(e) => change({ region: e.target.value === "cn" ? "cn" : "intl" })}
          >
            <option value="intl">{t("imgTransRegionIntl")}</option>
            <option value="cn">{t("imgTransRegionCn")}</option>
          </select>
        </label>
        <label className="admin-field">
          <span>{t("imgTransDetectModel")}</span>
          <input
            className="admin-input"
            value={form.detectModel}
            onChange={(e) => change({ detectModel: e.target.value })}
          />
        </label>
        <label className="admin-field">
          <span>{t("imgTransEditModel")}</span>
          <input
            className="admin-input"
            value={form.editModel}
            onChange={(e) => change({ editModel: e.target.value })}
          />
        </label>
        <label className="prompts-check">
          <input type="checkbox" checked={form.dryRun} onChange={() => change({ dryRun: !form.dryRun })} />
          {t("imgTransDryRun")}
        </label>
      </div>
      <div className="admin-toolbar">
        <button
          type="button"
          className="admin-button admin-button-primary"
          disabled={busy}
          onClick={() => void save()}
        >
          {t("imgTransSaveBtn")}
        </button>
      </div>
    </section>
  );
}
