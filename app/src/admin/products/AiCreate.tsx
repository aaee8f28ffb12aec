import { useEffect, useRef, useState } from "react";
import { sendJson, postJson } from "../../core/http";
import { toast } from "../../core/frame/toasts";
import { useTexts } from "../../core/i18n";
import { serviceImageUrl } from "../../core/service-image";
import { errorText } from "../categories/categories-model";
import { useAdminRpc, useAdminSession } from "../core/session-context";
import {
  AI_DEFAULT_RATE,
  EXAMPLES,
  createInput,
  draftPrices,
  exampleIntent,
  matchLogHead,
  mergeDrafted,
  newDraft,
  nextUncreated,
  preselect,
  ratioOf,
  readCandidate,
  type Candidate,
  type Draft,
  type PictureSource,
} from "./ai-create-model";
import { followStream, type StreamOutcome } from "../core/event-stream";
import { uploadImage } from "./image-upload";

type Step = "describe" | "match" | "confirm" | "result";

/** The stream's failure as a toast; true when it finished. */
function reported(outcome: StreamOutcome, fallback: string, dropped: string): boolean {
  if (outcome.kind === "finished" || outcome.kind === "aborted") return outcome.kind === "finished";
  toast.error(outcome.kind === "refused" ? (outcome.error ?? fallback) : dropped);
  return false;
}

/** One sentence in; matched sources, drafted texts and a picture out; products created and bound. */
export function AiCreate({ onShowList }: { onShowList: () => void }) {
  const t = useTexts("admin");
  const rpc = useAdminRpc();
  const session = useAdminSession();
  const base = rpc.products.listForAdmin.useQuery(undefined);
  const create = rpc.unifiedProducts.aiCreateProduct.useMutation();
  const rate = base.data?.rate && base.data.rate > 0 ? base.data.rate : AI_DEFAULT_RATE;

  const [step, setStep] = useState<Step>("describe");
  const [intent, setIntent] = useState("");
  const [log, setLog] = useState("");
  const [busy, setBusy] = useState<null | "match" | "generate">(null);
  const [progress, setProgress] = useState<{ done: number; total: number } | null>(null);
  const [candidates, setCandidates] = useState<Candidate[] | null>(null);
  const [checked, setChecked] = useState<Set<number>>(new Set());
  const [suppliers, setSuppliers] = useState<Record<number, number>>({});
  const [drafts, setDrafts] = useState<Draft[]>([]);
  const [current, setCurrent] = useState(0);
  const [creating, setCreating] = useState(false);
  const abort = useRef<AbortController | null>(null);
  const fileInput = useRef<HTMLInputElement>(null);
  const logBox = useRef<HTMLPreElement>(null);

  useEffect(() => () => abort.current?.abort(), []);
  useEffect(() => {
    if (logBox.current) logBox.current.scrollTop = logBox.current.scrollHeight;
  }, [log]);

  const stream = () => {
    abort.current?.abort();
    const controller = new AbortController();
    abort.current = controller;
    return controller;
  };
  const cancel = () => {
    abort.current?.abort();
    abort.current = null;
    setBusy(null);
    setProgress(null);
    toast.info(t("aiCancelled"));
  };

  const match = async () => {
    if (!intent.trim()) {
      toast.error(t("aiNeedIntent"));
      return;
    }
    const controller = stream();
    setStep("match");
    setBusy("match");
    setCandidates(null);
    setLog("");
    let found: Candidate[] | null = null;
    try {
      const response = await sendJson(
        "/api/admin/products/ai-match",
        { intent: intent.trim() },
        { signal: controller.signal },
        session.fetch,
      );
      const outcome = await followStream(
        response,
        ["result", "fatal"],
        ({ event, data }) => {
          if (event === "call_start") setLog(matchLogHead(String(data["promptUser"] ?? "")));
          else if (event === "delta" && data["kind"] !== "thinking")
            setLog((l) => l + String(data["text"] ?? ""));
          else if (event === "result")
            found = Array.isArray(data["candidates"])
              ? (data["candidates"] as unknown[]).map((c, i) => readCandidate(c, i))
              : [];
          else if (event === "fatal") toast.error(String(data["message"] ?? "") || t("aiMatchFail"));
        },
        controller.signal,
      );
      if (!reported(outcome, t("aiMatchFail"), t("aiStreamDropped")) || found === null) return;
      const list: Candidate[] = found;
      setCandidates(list);
      setChecked(preselect(list));
      setSuppliers({});
    } catch (error) {
      if (!controller.signal.aborted) toast.error(errorText(error, t("aiMatchFail")));
    } finally {
      if (abort.current === controller) setBusy(null);
    }
  };

  // Drafts the texts of `targets` (indexes into `list`) over one stream; true when it finished.
  const generate = async (list: Draft[], targets: number[]): Promise<boolean> => {
    const controller = stream();
    setBusy("generate");
    setProgress({ done: 0, total: targets.length });
    let finished = false;
    try {
      const response = await sendJson(
        "/api/admin/products/ai-generate",
        {
          intent: intent.trim(),
          drafts: targets.map((i) => ({
            category: list[i]!.candidate.category,
            subcategory: list[i]!.candidate.subcategory,
            label: list[i]!.candidate.labelZh,
          })),
        },
        { signal: controller.signal },
        session.fetch,
      );
      let completed = 0;
      const outcome = await followStream(
        response,
        ["done"],
        ({ event, data }) => {
          const position = typeof data["idx"] === "number" ? data["idx"] : -1;
          const at = targets[position];
          if (event === "draft_start")
            setLog((l) => `${l}▸ ${t("aiGenerating")}${String(data["label"] ?? "")}\n`);
          else if (event === "draft_done" && at !== undefined) {
            completed += 1;
            setProgress({ done: completed, total: targets.length });
            setDrafts((all) =>
              all.map((d, i) => (i === at ? { ...d, fields: mergeDrafted(d.fields, data["draft"]) } : d)),
            );
            const title = String((data["draft"] as Record<string, unknown> | undefined)?.["titleZh"] ?? "");
            setLog((l) => `${l}✓ ${t("aiDraftDone")}${title}\n`);
          } else if (event === "draft_error") {
            completed += 1;
            setProgress({ done: completed, total: targets.length });
            toast.error(
              t("aiDraftError", {
                n: position + 1,
                message: String(data["message"] ?? "") || t("aiGenerateFail"),
              }),
            );
          } else if (event === "fatal") toast.error(String(data["message"] ?? "") || t("aiGenerateFail"));
        },
        controller.signal,
      );
      finished = reported(outcome, t("aiGenerateFail"), t("aiStreamDropped"));
    } catch (error) {
      if (!controller.signal.aborted) toast.error(errorText(error, t("aiGenerateFail")));
    } finally {
      if (abort.current === controller) {
        setBusy(null);
        setProgress(null);
      }
    }
    return finished;
  };

  const startDrafts = async () => {
    const chosen = (candidates ?? []).filter((c) => checked.has(c.idx));
    if (!chosen.length) return;
    const list = chosen.map((c) => ({ ...newDraft(c), supplierIndex: suppliers[c.idx] ?? 0 }));
    setDrafts(list);
    setCurrent(0);
    setStep("confirm");
    setLog("");
    await generate(
      list,
      list.map((_, i) => i),
    );
  };

  const patch = (index: number, change: (d: Draft) => Draft) =>
    setDrafts((all) => all.map((d, i) => (i === index ? change(d) : d)));
  const draft = drafts[current];

  const regenerate = async () => {
    if (!draft) return;
    if (await generate(drafts, [current])) toast.success(t("aiRegenerated"));
  };

  const generatePictures = async () => {
    if (!draft) return;
    const at = current;
    patch(at, (d) => ({ ...d, picture: { ...d.picture, loading: true } }));
    let images: string[] = [];
    try {
      const reply = await postJson(
        "/api/admin/products/ai-image",
        { prompt: draft.picture.prompt, count: 4 },
        {},
        session.fetch,
      );
      const list = reply.body?.["images"];
      if (!reply.ok || !Array.isArray(list)) {
        const error = reply.body?.["error"];
        toast.error(typeof error === "string" && error ? error : t("aiImageFail"));
      } else {
        images = list.filter((x): x is string => typeof x === "string");
        toast.success(t("aiImagesMade", { n: images.length }));
      }
    } catch (error) {
      toast.error(errorText(error, t("aiImageFail")));
    }
    patch(at, (d) => ({
      ...d,
      picture: {
        ...d.picture,
        loading: false,
        ...(images.length && { generated: images, picked: 0 }),
      },
    }));
  };

  const uploadPicture = async (file: File) => {
    const at = current;
    const answer = await uploadImage(session.fetch, file);
    if ("url" in answer) {
      patch(at, (d) => ({ ...d, picture: { ...d.picture, source: "upload", uploaded: answer.url } }));
      toast.success(t("aiImageUploaded"));
    } else toast.error(answer.error ?? t("imageUploadFail"));
  };

  // Creates draft `index`; the product's id, or null (a toast said why).
  const createOne = async (index: number, list: Draft[]): Promise<number | null> => {
    const d = list[index];
    if (!d || d.created) return d?.createdId ?? null;
    const made = createInput(d);
    if ("problem" in made) {
      toast.error(t(made.problem!));
      return null;
    }
    try {
      const reply = await create.mutateAsync(made.input);
      patch(index, (x) => ({ ...x, created: true, createdId: reply.id }));
      return reply.id;
    } catch (error) {
      toast.error(errorText(error, t("saveFail")));
      return null;
    }
  };

  const createCurrent = async () => {
    setCreating(true);
    const id = await createOne(current, drafts);
    setCreating(false);
    if (id === null) return;
    void base.refetch();
    const marked = drafts.map((d, i) => (i === current ? { ...d, created: true, createdId: id } : d));
    const next = nextUncreated(marked, current);
    if (next === null) setStep("result");
    else {
      setCurrent(next);
      toast.success(t("aiCreatedNext"));
    }
  };

  const createAll = async () => {
    setCreating(true);
    for (let i = 0; i < drafts.length; i++) if (!drafts[i]!.created) await createOne(i, drafts);
    setCreating(false);
    void base.refetch();
    setStep("result");
  };

  const restart = () => {
    abort.current?.abort();
    setStep("describe");
    setIntent("");
    setLog("");
    setCandidates(null);
    setDrafts([]);
    setBusy(null);
  };

  const steps: [Step, string][] = [
    ["describe", t("aiStepDescribe")],
    ["match", t("aiStepMatch")],
    ["confirm", t("aiStepConfirm")],
  ];
  const order: Step[] = ["describe", "match", "confirm", "result"];
  const created = drafts.filter((d) => d.created);
  const left = drafts.length - created.length;

  return (
    <div className="ai-create" data-testid="ai-create">
      <ol className="ai-steps">
        {steps.map(([key, label], i) => {
          const done = order.indexOf(step) > i;
          return (
            <li key={key} className={step === key ? "ai-step-on" : done ? "ai-step-done" : ""}>
              <span className="ai-step-num">{done ? "✓" : i + 1}</span> {label}
            </li>
          );
        })}
      </ol>

      {step === "describe" && (
        <section className="admin-card">
          <textarea
            className="admin-input ai-intent"
            rows={3}
            aria-label={t("aiIntentPrompt")}
            placeholder={t("aiIntentPrompt")}
            value={intent}
            onChange={(e) => setIntent(e.target.value)}
          />
          <div className="admin-toolbar">
            {EXAMPLES.map((example) => (
              <button
                key={example}
                type="button"
                className="admin-chip"
                onClick={() => setIntent(exampleIntent(example))}
              >
                {example}
              </button>
            ))}
          </div>
          <button type="button" className="admin-button admin-button-primary" onClick={() => void match()}>
            {t("aiStart")}
          </button>
        </section>
      )}

      {(busy || log) && step !== "result" && (
        <section className="admin-card ai-live">
          {busy && (
            <div className="ai-live-head">
              <div
                className="products-progress"
                role="progressbar"
                aria-valuemin={0}
                aria-valuemax={100}
                aria-valuenow={
                  progress ? Math.round((progress.done / Math.max(1, progress.total)) * 100) : undefined
                }
              >
                <div
                  className={`products-progress-bar${progress ? "" : " ai-progress-indeterminate"}`}
                  style={
                    progress
                      ? { width: `${(progress.done / Math.max(1, progress.total)) * 100}%` }
                      : undefined
                  }
                />
              </div>
              <span className="admin-muted">
                {busy === "match"
                  ? t("aiMatching")
                  : t("aiDraftProgress", { done: progress?.done ?? 0, total: progress?.total ?? 0 })}
              </span>
              <button type="button" className="admin-button" onClick={cancel}>
                {t("aiCancel")}
              </button>
            </div>
          )}
          <pre className="ai-log" ref={logBox} data-testid="ai-log">
            {log}
          </pre>
        </section>
      )}

      {step === "match" && candidates && (
        <section className="admin-card">
          {candidates.length === 0 ? (
            <p className="admin-empty">{t("aiNoCandidates")}</p>
          ) : (
            <ul className="ai-candidates">
              {candidates.map((c) => (
                <li key={c.idx} className="ai-candidate" data-testid="ai-candidate">
                  <label className="ai-candidate-head">
                    <input
                      type="checkbox"
                      checked={checked.has(c.idx)}
                      onChange={() =>
                        setChecked((s) => {
                          const next = new Set(s);
                          if (!next.delete(c.idx)) next.add(c.idx);
                          return next;
                        })
                      }
                    />
                    <span className="ai-logo">{c.category.slice(0, 2).toUpperCase()}</span>
                    <strong>{c.labelZh}</strong>
                    <span className={`admin-chip ai-conf-${c.confidence}`}>
                      {t(
                        c.confidence === "high"
                          ? "aiConfHigh"
                          : c.confidence === "mid"
                            ? "aiConfMid"
                            : "aiConfLow",
                      )}
                    </span>
                    {c.suppliers.map((s) => (
                      <span key={s.id} className="admin-chip">
                        {s.name}
                      </span>
                    ))}
                    {c.existingProduct && <span className="admin-chip ai-warn">{t("aiHasProduct")}</span>}
                  </label>
                  <div className="admin-muted ai-candidate-facts">
                    {t("aiVariants")} {c.variantCount} · {t("aiStock")} {c.stock} · {t("aiCost")} $
                    {c.costMin.toFixed(2)} ~ ${c.costMax.toFixed(2)} · {t("aiOnSale")}
                    {c.existingProduct ? `《${c.existingProduct.title}》` : t("aiNone")}
                  </div>
                  {c.reason && (
                    <div className="admin-muted">
                      {t("aiReason")}
                      {c.reason}
                    </div>
                  )}
                  {c.suppliers.length > 1 && (
                    <select
                      className="admin-input"
                      aria-label={t("uplBindSupplier")}
                      value={suppliers[c.idx] ?? 0}
                      onChange={(e) => setSuppliers((s) => ({ ...s, [c.idx]: Number(e.target.value) }))}
                    >
                      {c.suppliers.map((s, i) => (
                        <option key={s.id} value={i}>
                          {s.name}
                        </option>
                      ))}
                    </select>
                  )}
                </li>
              ))}
            </ul>
          )}
          {candidates.some((c) => checked.has(c.idx) && c.existingProduct) && (
            <p className="ai-warn">{t("aiExistingWarn")}</p>
          )}
          <div className="admin-toolbar">
            <button type="button" className="admin-button" onClick={() => setStep("describe")}>
              {t("aiBackDescribe")}
            </button>
            <button type="button" className="admin-button" onClick={() => void match()}>
              {t("aiRematch")}
            </button>
            <button
              type="button"
              className="admin-button admin-button-primary"
              disabled={checked.size === 0}
              onClick={() => void startDrafts()}
            >
              {t("aiMakeDrafts", { n: checked.size })}
            </button>
          </div>
        </section>
      )}

      {step === "confirm" && draft && (
        <section className="admin-card ai-draft" data-testid="ai-draft">
          {drafts.length > 1 && (
            <div className="admin-toolbar" role="tablist">
              {drafts.map((d, i) => (
                <button
                  key={d.candidate.idx}
                  type="button"
                  role="tab"
                  aria-selected={i === current}
                  className={`admin-chip${i === current ? " products-tab-on" : ""}`}
                  onClick={() => setCurrent(i)}
                >
                  {t("aiDraftTab", { n: i + 1, label: d.candidate.labelZh })}{" "}
                  {d.created ? t("aiDraftCreated") : t("aiDraftPending")}
                </button>
              ))}
            </div>
          )}
          <div className="ai-draft-grid">
            <div className="ai-draft-fields">
              <h4>{t("aiBasics")}</h4>
              <label className="admin-field">
                <span>{t("title")}</span>
                <input
                  className="admin-input"
                  value={draft.fields.titleZh}
                  onChange={(e) =>
                    patch(current, (d) => ({ ...d, fields: { ...d.fields, titleZh: e.target.value } }))
                  }
                />
              </label>
              <label className="admin-field">
                <span>{t("titleEn")}</span>
                <input
                  className="admin-input"
                  value={draft.fields.titleEn}
                  onChange={(e) =>
                    patch(current, (d) => ({ ...d, fields: { ...d.fields, titleEn: e.target.value } }))
                  }
                />
              </label>
              <h4>{t("aiSegments")}</h4>
              {draft.fields.segments.map((s, si) => (
                <div key={s.id} className="ai-segment">
                  <textarea
                    className="admin-input"
                    rows={2}
                    aria-label={t("segParagraph", { num: si + 1 })}
                    value={s.zh}
                    onChange={(e) =>
                      patch(current, (d) => ({
                        ...d,
                        fields: {
                          ...d.fields,
                          segments: d.fields.segments.map((x, xi) =>
                            xi === si ? { ...x, zh: e.target.value } : x,
                          ),
                        },
                      }))
                    }
                  />
                  {s.en && <p className="admin-muted">EN: {s.en}</p>}
                </div>
              ))}
              <h4>{t("aiKeywords", { n: draft.fields.keywords.length })}</h4>
              <div className="admin-toolbar">
                {draft.fields.keywords.map((k) => (
                  <span key={k} className="admin-chip">
                    {k}
                  </span>
                ))}
              </div>
              <h4>{t("aiPricing")}</h4>
              <div className="admin-toolbar">
                <label className="admin-field ai-ratio">
                  <span>{t("aiSellRatio")}</span>
                  <input
                    className="admin-input"
                    inputMode="decimal"
                    defaultValue={draft.fields.markupRatio}
                    key={`m${current}`}
                    onChange={(e) =>
                      patch(current, (d) => ({
                        ...d,
                        fields: { ...d.fields, markupRatio: ratioOf(e.target.value) },
                      }))
                    }
                  />
                </label>
                <label className="admin-field ai-ratio">
                  <span>{t("aiOriginRatio")}</span>
                  <input
                    className="admin-input"
                    inputMode="decimal"
                    defaultValue={draft.fields.originRatio}
                    key={`o${current}`}
                    onChange={(e) =>
                      patch(current, (d) => ({
                        ...d,
                        fields: { ...d.fields, originRatio: ratioOf(e.target.value) },
                      }))
                    }
                  />
                </label>
              </div>
              {(() => {
                const p = draftPrices(draft.candidate, draft.fields, rate);
                return (
                  <p className="admin-muted" data-testid="ai-price-line">
                    {t("aiPriceLine", {
                      min: draft.candidate.costMin.toFixed(2),
                      max: draft.candidate.costMax.toFixed(2),
                      low: p.low,
                      high: p.high,
                      rate,
                    })}
                  </p>
                );
              })()}
              <h4>{t("aiPicture")}</h4>
              <div className="admin-toolbar">
                {(
                  [
                    ["preselect", "aiPicPreselect"],
                    ["ai", "aiPicAi"],
                    ["upload", "aiPicUpload"],
                  ] as [PictureSource, string][]
                ).map(([source, label]) => (
                  <button
                    key={source}
                    type="button"
                    className={`admin-chip${draft.picture.source === source ? " products-tab-on" : ""}`}
                    disabled={source === "preselect" && !draft.candidate.presetImage}
                    onClick={() => {
                      patch(current, (d) => ({ ...d, picture: { ...d.picture, source } }));
                      if (source === "upload") fileInput.current?.click();
                    }}
                  >
                    {t(label)}
                  </button>
                ))}
                <input
                  ref={fileInput}
                  type="file"
                  accept="image/*"
                  hidden
                  data-testid="ai-upload"
                  onChange={(e) => {
                    const file = e.target.files?.[0];
                    e.target.value = "";
                    if (file) void uploadPicture(file);
                  }}
                />
              </div>
              {draft.picture.source === "ai" && (
                <div className="ai-picture">
                  <textarea
                    className="admin-input"
                    rows={2}
                    aria-label={t("aiPicPrompt")}
                    value={draft.picture.prompt}
                    onChange={(e) =>
                      patch(current, (d) => ({ ...d, picture: { ...d.picture, prompt: e.target.value } }))
                    }
                  />
                  <button
                    type="button"
                    className="admin-button"
                    disabled={draft.picture.loading}
                    onClick={() => void generatePictures()}
                  >
                    {draft.picture.loading ? t("aiPicMaking") : t("aiPicMake")}
                  </button>
                  <div className="ai-picture-grid">
                    {draft.picture.generated.map((url, i) => (
                      <button
                        key={url}
                        type="button"
                        aria-pressed={draft.picture.picked === i}
                        className={`ai-picture-choice${draft.picture.picked === i ? " ai-picture-on" : ""}`}
                        onClick={() =>
                          patch(current, (d) => ({ ...d, picture: { ...d.picture, picked: i } }))
                        }
                      >
                        <img src={serviceImageUrl(url)} alt="" />
                      </button>
                    ))}
                  </div>
                </div>
              )}
            </div>
            <aside className="ai-preview">
              {(() => {
                const picture =
                  draft.picture.source === "ai"
                    ? (draft.picture.generated[draft.picture.picked] ?? "")
                    : draft.picture.source === "upload"
                      ? draft.picture.uploaded
                      : (draft.candidate.presetImage ?? "");
                const p = draftPrices(draft.candidate, draft.fields, rate);
                return (
                  <div className="ai-buyer-card" data-testid="ai-buyer-card">
                    {picture ? (
                      <img src={serviceImageUrl(picture)} alt="" />
                    ) : (
                      <span className="ai-buyer-logo">
                        {draft.candidate.category.slice(0, 2).toUpperCase()}
                      </span>
                    )}
                    <strong>{draft.fields.titleZh || t("aiNoTitle")}</strong>
                    <span>
                      {t("aiFrom", { price: p.low })} <s>{p.struck}</s>
                    </span>
                  </div>
                );
              })()}
              <div className="admin-muted ai-binding">
                <div>{draft.candidate.suppliers[draft.supplierIndex]?.code ?? ""}</div>
                <div>
                  {draft.candidate.suppliers[draft.supplierIndex]?.name ?? "—"} › {draft.candidate.labelZh}
                </div>
                <div>{t("aiAllVariants", { n: draft.candidate.variantCount })}</div>
              </div>
            </aside>
          </div>
          <div className="admin-toolbar">
            <button
              type="button"
              className="admin-button"
              disabled={!!busy || draft.created}
              onClick={() => void regenerate()}
            >
              {t("aiRegenerate")}
            </button>
            <button
              type="button"
              className="admin-button admin-button-primary"
              disabled={creating || !!busy || draft.created}
              onClick={() => void createCurrent()}
            >
              {draft.created
                ? t("aiAlreadyCreated")
                : drafts.length > 1
                  ? t("aiCreateCurrent")
                  : t("aiCreateOne")}
            </button>
            {drafts.length > 1 && left >= 2 && (
              <button
                type="button"
                className="admin-button"
                disabled={creating || !!busy}
                onClick={() => void createAll()}
              >
                {t("aiCreateAll", { n: left })}
              </button>
            )}
          </div>
        </section>
      )}

      {step === "result" && (
        <section className="admin-card" data-testid="ai-result">
          <h3>{created.length === 1 ? t("aiResultOne") : t("aiResultMany", { n: created.length })}</h3>
          <ul>
            {created.map((d) => (
              <li key={d.candidate.idx}>
                #{d.createdId} {d.fields.titleZh} ·{" "}
                {t("aiResultBinding", {
                  supplier: d.candidate.suppliers[d.supplierIndex]?.name ?? "—",
                  label: d.candidate.labelZh,
                })}
              </li>
            ))}
          </ul>
          <div className="admin-toolbar">
            <button
              type="button"
              className="admin-button"
              onClick={() => {
                void base.refetch();
                onShowList();
              }}
            >
              {t("aiShowList")}
            </button>
            <button type="button" className="admin-button admin-button-primary" onClick={restart}>
              {t("aiAgain")}
            </button>
          </div>
        </section>
      )}
    </div>
  );
}
