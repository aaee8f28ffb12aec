import { useCallback, useEffect, useState } from "react";
import { toast } from "../../core/frame/toasts";
import { getJson, postJson, readJsonReply, type JsonReply } from "../../core/http";
import { useLocale, useTexts } from "../../core/i18n";
import { serviceUrl } from "../../core/service-addresses";
import type { SupportFaq } from "../core/procedures/customer-service";
import { useAdminRpc, useAdminSession } from "../core/session-context";
import { consoleLanguage } from "../texts";
import {
  KB_SOURCES,
  categoryOptions,
  faqForm,
  faqInput,
  tuningForm,
  tuningPatch,
  type FaqForm,
  type KbState,
  type TuningForm,
} from "./support-desk-model";
import "./support-desk.css";

interface CsConfig {
  aiAutoHandoffEnabled: boolean;
  webSearchEnabled: boolean;
  webSearchHasKey: boolean;
}

const WEIGHT_KEYS = {
  product: "kbWeightProduct",
  guide: "kbWeightGuide",
  faq: "kbWeightFaq",
  other: "kbWeightOther",
};

function errorText(error: unknown, fallback: string): string {
  return error instanceof Error && error.message ? error.message : fallback;
}

function useStaffJson() {
  const { fetch: staffFetch } = useAdminSession();
  const send = useCallback(
    async (method: "PATCH" | "POST", path: string, body: unknown): Promise<JsonReply> => {
      if (method === "POST") return postJson(path, body, {}, staffFetch);
      return readJsonReply(
        await staffFetch(serviceUrl(path), {
          method,
          headers: { "Content-Type": "application/json" },
          body: JSON.stringify(body),
        }),
      );
    },
    [staffFetch],
  );
  const get = useCallback((path: string) => getJson(path, {}, staffFetch), [staffFetch]);
  return { send, get };
}

function KnowledgeCard() {
  const t = useTexts("admin");
  const { send, get } = useStaffJson();
  const [state, setState] = useState<KbState | null>(null);
  const [form, setForm] = useState<TuningForm | null>(null);
  const [busy, setBusy] = useState(false);

  const load = useCallback(async () => {
    const reply = await get("/api/admin/kb/rebuild");
    if (reply.ok && reply.body) {
      const next = reply.body as unknown as KbState;
      setState(next);
      setForm((current) => current ?? tuningForm(next));
    }
  }, [get]);
  useEffect(() => {
    void load().catch(() => {});
  }, [load]);

  if (!state || !form) return <div className="admin-skeleton" />;

  const toggle = async (enabled: boolean) => {
    try {
      const reply = await send("PATCH", "/api/admin/kb/rebuild", { enabled });
      if (!reply.ok) throw new Error(String(reply.body?.error ?? ""));
      setState({ ...state, enabled });
      toast.success(t(enabled ? "kbEnabledOn" : "kbEnabledOff"));
    } catch (error) {
      toast.error(errorText(error, t("csSaveFail")));
    }
  };

  const rebuild = async () => {
    if (busy || !window.confirm(t("kbRebuildConfirm"))) return;
    setBusy(true);
    try {
      const reply = await send("POST", "/api/admin/kb/rebuild", {});
      if (!reply.ok || !reply.body?.ok) throw new Error(String(reply.body?.error ?? ""));
      toast.success(t("kbRebuildDone", { total: Number(reply.body.chunks ?? 0) }));
      await load();
    } catch (error) {
      toast.error(errorText(error, t("kbRebuildFail")));
    } finally {
      setBusy(false);
    }
  };

  const saveTuning = async () => {
    try {
      const reply = await send("PATCH", "/api/admin/kb/rebuild", tuningPatch(form));
      if (!reply.ok || !reply.body) throw new Error(String(reply.body?.error ?? ""));
      const changed = reply.body as Partial<KbState>;
      const next = { ...state, ...changed, weights: { ...state.weights, ...changed.weights } };
      setState(next);
      setForm(tuningForm(next));
      toast.success(t("kbTuneSaved"));
    } catch (error) {
      toast.error(errorText(error, t("csSaveFail")));
    }
  };

  const status = !state.ready
    ? t("kbStatusNotReady")
    : state.total === 0
      ? t("kbStatusEmpty")
      : t("kbStatusReady", { total: state.total, zh: state.zh, en: state.en }) +
        (state.lastRebuiltAt
          ? " · " + t("kbLastRebuilt", { time: new Date(state.lastRebuiltAt).toLocaleString("zh-CN") })
          : "");

  return (
    <div className="admin-card" data-card="knowledge">
      <div className="admin-card-head">
        <div>
          <h3>{t("kbTitle")}</h3>
          <p className="admin-muted">{t("kbHint")}</p>
        </div>
        <div className="admin-toolbar">
          <label className="support-switch">
            <input type="checkbox" checked={state.enabled} onChange={(e) => void toggle(e.target.checked)} />
            {t("kbEnableLabel")}
          </label>
          <button
            type="button"
            className="admin-button admin-button-primary"
            disabled={busy}
            onClick={rebuild}
          >
            {t("kbRebuildBtn")}
          </button>
        </div>
      </div>
      <p data-testid="kb-status">{status}</p>
      <h4>{t("kbTuneTitle")}</h4>
      <p className="admin-muted">{t("kbTuneHint")}</p>
      <div className="support-grid">
        <label className="support-field">
          {t("kbScopeLabel")}
          <select
            className="admin-input"
            value={form.scope}
            onChange={(e) => setForm({ ...form, scope: e.target.value as TuningForm["scope"] })}
          >
            <option value="curated">{t("kbScopeCurated")}</option>
            <option value="full">{t("kbScopeFull")}</option>
          </select>
          <span className="admin-muted">{t("kbScopeHint")}</span>
        </label>
        <label className="support-field">
          {t("kbTopK")}
          <input
            className="admin-input"
            type="number"
            min={1}
            max={20}
            step={1}
            value={form.topK}
            onChange={(e) => setForm({ ...form, topK: e.target.value })}
          />
        </label>
        <label className="support-field">
          {t("kbMinScore")}
          <input
            className="admin-input"
            type="number"
            min={0}
            max={1}
            step={0.05}
            value={form.minScore}
            onChange={(e) => setForm({ ...form, minScore: e.target.value })}
          />
        </label>
      </div>
      <p className="admin-muted">{t("kbWeightHint")}</p>
      <div className="support-grid">
        {KB_SOURCES.map((source) => (
          <label key={source} className="support-field">
            {t(WEIGHT_KEYS[source])}
            <input
              className="admin-input"
              type="number"
              min={0.1}
              max={3}
              step={0.05}
              value={form.weights[source]}
              onChange={(e) => setForm({ ...form, weights: { ...form.weights, [source]: e.target.value } })}
            />
          </label>
        ))}
      </div>
      <div className="admin-toolbar">
        <button type="button" className="admin-button admin-button-secondary" onClick={saveTuning}>
          {t("kbTuneSave")}
        </button>
      </div>
    </div>
  );
}

function AssistantCard() {
  const t = useTexts("admin");
  const { send, get } = useStaffJson();
  const [config, setConfig] = useState<CsConfig | null>(null);
  const [key, setKey] = useState("");
  const [generating, setGenerating] = useState(false);

  const load = useCallback(async () => {
    const reply = await get("/api/admin/cs-config");
    if (reply.ok && reply.body) setConfig(reply.body as unknown as CsConfig);
  }, [get]);
  useEffect(() => {
    void load().catch(() => {});
  }, [load]);

  if (!config) return <div className="admin-skeleton" />;

  const patch = async (body: Record<string, unknown>, done?: string) => {
    try {
      const reply = await send("PATCH", "/api/admin/cs-config", body);
      if (!reply.ok) throw new Error(String(reply.body?.error ?? ""));
      if (done) toast.success(t(done));
      return true;
    } catch {
      toast.error(t("csSaveFail"));
      return false;
    } finally {
      await load().catch(() => {});
    }
  };

  const generate = async () => {
    if (generating || !window.confirm(t("csGenConfirm"))) return;
    setGenerating(true);
    try {
      const reply = await send("POST", "/api/admin/cs-guide/generate", { overwrite: true });
      if (!reply.ok || !reply.body?.ok) throw new Error();
      toast.success(
        t("csGenDone", { n: Number(reply.body.generated ?? 0), total: Number(reply.body.total ?? 0) }),
      );
    } catch {
      toast.error(t("csGenFail"));
    } finally {
      setGenerating(false);
    }
  };

  return (
    <div className="admin-card" data-card="assistant">
      <h3>{t("csTitle")}</h3>
      <p className="admin-muted">{t("csHint")}</p>
      <label className="support-switch">
        <input
          type="checkbox"
          checked={config.aiAutoHandoffEnabled}
          onChange={(e) => void patch({ aiAutoHandoffEnabled: e.target.checked })}
        />
        {t("csAutoHandoff")}
      </label>
      <label className="support-switch">
        <input
          type="checkbox"
          checked={config.webSearchEnabled}
          onChange={(e) => void patch({ webSearchEnabled: e.target.checked })}
        />
        {t("csWebSearch")}
      </label>
      <span className="admin-toolbar">
        <input
          className="admin-input"
          type="password"
          autoComplete="off"
          value={key}
          placeholder={config.webSearchHasKey ? t("csKeySaved") : t("csKeyPlaceholder")}
          onChange={(e) => setKey(e.target.value)}
        />
        <button
          type="button"
          className="admin-button admin-button-secondary"
          onClick={async () => {
            if (!key.trim()) return;
            if (await patch({ webSearchApiKey: key.trim() }, "csKeyDone")) setKey("");
          }}
        >
          {t("csSaveKey")}
        </button>
      </span>
      <div className="admin-toolbar">
        <button
          type="button"
          className="admin-button admin-button-secondary"
          disabled={generating}
          onClick={generate}
        >
          {t("csGenBtn")}
        </button>
      </div>
    </div>
  );
}

function FaqEditor({ faq, onSaved }: { faq?: SupportFaq; onSaved: () => void }) {
  const t = useTexts("admin");
  const language = consoleLanguage(useLocale().locale);
  const rpc = useAdminRpc();
  const session = useAdminSession();
  const upsert = rpc.customerService.upsertFaq.useMutation();
  const remove = rpc.customerService.removeFaq.useMutation();
  const [form, setForm] = useState<FaqForm>(() => faqForm(faq));
  const [translating, setTranslating] = useState(false);
  const set = (patch: Partial<FaqForm>) => setForm((current) => ({ ...current, ...patch }));

  const save = async () => {
    const input = faqInput(form);
    if (input === "faqNeedZh") {
      toast.error(t("faqNeedZh"));
      return;
    }
    try {
      await upsert.mutateAsync(input);
      toast.success(t("faqSaved"));
      onSaved();
    } catch (error) {
      toast.error(errorText(error, t("csSaveFail")));
    }
  };

  const translate = async () => {
    const question = form.questionZh.trim();
    const answer = form.answerZh.trim();
    if ((!question && !answer) || translating) return;
    setTranslating(true);
    const one = async (text: string) => {
      if (!text) return "";
      const reply = await postJson("/api/admin/translate-prompt", { text, target: "en" }, {}, session.fetch);
      const translated = reply.body?.translated;
      if (!reply.ok || typeof translated !== "string") throw new Error(String(reply.body?.error ?? ""));
      return translated;
    };
    try {
      const [questionEn, answerEn] = await Promise.all([one(question), one(answer)]);
      set({ ...(questionEn && { questionEn }), ...(answerEn && { answerEn }) });
      toast.success(t("faqTranslated"));
    } catch (error) {
      toast.error(errorText(error, t("faqTranslateFail")));
    } finally {
      setTranslating(false);
    }
  };

  const drop = async () => {
    if (faq === undefined || !window.confirm(t("faqDeleteConfirm"))) return;
    try {
      await remove.mutateAsync(faq.id);
      toast.success(t("faqDeleted"));
      onSaved();
    } catch (error) {
      toast.error(errorText(error, t("csSaveFail")));
    }
  };

  const grow = (element: HTMLTextAreaElement) => {
    element.style.height = "auto";
    element.style.height = `${element.scrollHeight}px`;
  };

  return (
    <li className="admin-card support-faq" data-faq={faq?.id ?? "new"}>
      <div className="admin-toolbar">
        {faq === undefined && <span className="admin-chip">{t("faqNewBadge")}</span>}
        <label className="support-field">
          {t("faqCategory")}
          <select
            className="admin-input"
            value={form.category}
            onChange={(e) => set({ category: e.target.value })}
          >
            <option value="">{t("faqCategoryNone")}</option>
            {categoryOptions(faq?.category ?? null, language).map((option) => (
              <option key={option.value} value={option.value}>
                {option.label}
              </option>
            ))}
          </select>
        </label>
        <label className="support-field">
          {t("faqSortOrder")}
          <input
            className="admin-input support-order"
            value={form.sortOrder}
            onChange={(e) => set({ sortOrder: e.target.value })}
          />
        </label>
        <label className="support-switch">
          <input
            type="checkbox"
            checked={form.enabled}
            onChange={(e) => set({ enabled: e.target.checked })}
          />
          {t("faqEnabled")}
        </label>
      </div>
      {(
        [
          ["questionZh", "faqQuestionZh", false],
          ["answerZh", "faqAnswerZh", true],
          ["questionEn", "faqQuestionEn", false],
          ["answerEn", "faqAnswerEn", true],
        ] as const
      ).map(([field, label, multiline]) => (
        <label key={field} className="support-field">
          {t(label)}
          {multiline ? (
            <textarea
              className="admin-input support-grow"
              rows={2}
              value={form[field]}
              onChange={(e) => {
                grow(e.target);
                set({ [field]: e.target.value });
              }}
            />
          ) : (
            <input
              className="admin-input"
              value={form[field]}
              onChange={(e) => set({ [field]: e.target.value })}
            />
          )}
        </label>
      ))}
      <div className="admin-toolbar">
        <button
          type="button"
          className="admin-button admin-button-primary"
          disabled={upsert.isPending}
          onClick={save}
        >
          {t("faqSaveBtn")}
        </button>
        <button
          type="button"
          className="admin-button admin-button-secondary"
          disabled={translating}
          onClick={translate}
        >
          {t("faqTranslateBtn")}
        </button>
        {faq !== undefined && (
          <button type="button" className="admin-button admin-button-danger" onClick={drop}>
            {t("faqDeleteBtn")}
          </button>
        )}
      </div>
    </li>
  );
}

function FaqList() {
  const t = useTexts("admin");
  const rpc = useAdminRpc();
  const faqs = rpc.customerService.listFaqsAdmin.useQuery();
  const importFaqs = rpc.customerService.importRecommendedFaqs.useMutation();
  const [creating, setCreating] = useState(false);

  const reload = () => void faqs.refetch();
  const runImport = async () => {
    if (!window.confirm(t("faqImportConfirm"))) return;
    try {
      const counts = await importFaqs.mutateAsync(undefined);
      toast.success(t("faqImportDone", counts));
      reload();
    } catch (error) {
      toast.error(errorText(error, t("csSaveFail")));
    }
  };

  const list = faqs.data ?? [];
  return (
    <div className="admin-card" data-card="faqs">
      <div className="admin-card-head">
        <div>
          <h3>{t("faqTitle")}</h3>
          <p className="admin-muted">{t("faqHint")}</p>
        </div>
        <div className="admin-toolbar">
          <button type="button" className="admin-button admin-button-secondary" onClick={runImport}>
            {t("faqImportBtn")}
          </button>
          <button
            type="button"
            className="admin-button admin-button-primary"
            onClick={() => setCreating((c) => !c)}
          >
            {creating ? t("faqCancelNew") : t("faqNew")}
          </button>
        </div>
      </div>
      <ul className="support-faq-list">
        {creating && (
          <FaqEditor
            onSaved={() => {
              setCreating(false);
              reload();
            }}
          />
        )}
        {list.map((faq) => (
          <FaqEditor
            key={`${faq.id}-${faq.question_zh}-${faq.answer_zh}-${faq.enabled}`}
            faq={faq}
            onSaved={reload}
          />
        ))}
      </ul>
      {!faqs.isPending && list.length === 0 && !creating && <p className="admin-empty">{t("faqEmpty")}</p>}
    </div>
  );
}

export default function FaqPanel() {
  const t = useTexts("admin");
  return (
    <section className="admin-panel" data-panel="support-faq">
      <header className="admin-panel-head">
        <h2>{t("supportFaqMenu")}</h2>
      </header>
      <KnowledgeCard />
      <AssistantCard />
      <FaqList />
    </section>
  );
}
