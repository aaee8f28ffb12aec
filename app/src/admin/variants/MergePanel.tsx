import { useRef, useState } from "react";
import { toast } from "../../core/frame/toasts";
import { postJson } from "../../core/http";
import { useTexts } from "../../core/i18n";
import { errorText } from "../categories/categories-model";
import { useAdminSession } from "../core/session-context";
import {
  EXTRACT_BATCH,
  highConfidenceGroups,
  isHighConfidence,
  readSuggestions,
  runExtraction,
  type Suggestion,
} from "./variants-model";

export function MergePanel(props: {
  category: string;
  subcategory: string;
  onApplied(): Promise<unknown>;
  onClose(): void;
}) {
  const t = useTexts("admin");
  const adminFetch = useAdminSession().fetch;
  const [extracting, setExtracting] = useState(false);
  const [progress, setProgress] = useState("");
  const [suggesting, setSuggesting] = useState<"attrs" | "label" | null>(null);
  const [suggestions, setSuggestions] = useState<Suggestion[] | null>(null);
  const [applying, setApplying] = useState(false);
  const stop = useRef(false);
  const scope = { category: props.category, subcategory: props.subcategory };
  const post = (path: string, body: unknown) => postJson(path, body, {}, adminFetch);
  const failure = (reply: { body: Record<string, unknown> | null }) => {
    const error = reply.body?.error;
    return new Error(typeof error === "string" && error ? error : t("toastOpFail"));
  };

  const extract = async () => {
    if (extracting) {
      stop.current = true;
      return;
    }
    stop.current = false;
    setExtracting(true);
    try {
      await runExtraction({
        post: () => post("/api/admin/logical-variants/extract-attrs", { ...scope, limit: EXTRACT_BATCH }),
        stopped: () => stop.current,
        onProgress: (done, remaining) => setProgress(t("lvExtractProgress", { done, remaining })),
        fallback: t("toastOpFail"),
      });
      toast.success(t("lvExtractDone"));
    } catch (error) {
      toast.error(errorText(error, t("toastOpFail")));
    } finally {
      setExtracting(false);
    }
  };

  const suggest = async (mode: "attrs" | "label") => {
    setSuggesting(mode);
    try {
      const reply = await post("/api/admin/logical-variants/suggest-merge", { ...scope, mode });
      if (!reply.ok) throw failure(reply);
      setSuggestions(readSuggestions(reply.body));
    } catch (error) {
      toast.error(errorText(error, t("toastOpFail")));
    } finally {
      setSuggesting(null);
    }
  };

  const high = highConfidenceGroups(suggestions ?? []);
  const apply = async () => {
    setApplying(true);
    try {
      const reply = await post("/api/admin/logical-variants/apply-merge", { ...scope, groups: high });
      if (!reply.ok) throw failure(reply);
      toast.success(t("lvMergeApplied", { count: Number(reply.body?.applied ?? 0) }));
      setSuggestions(null);
      await props.onApplied();
    } catch (error) {
      toast.error(errorText(error, t("toastOpFail")));
    } finally {
      setApplying(false);
    }
  };

  const busy = extracting || suggesting !== null;
  return (
    <section className="lv-merge" aria-label={t("lvMergeBtn")}>
      <header className="lv-merge-head">
        <h4>✦ {t("lvMergePanelTitle", { count: suggestions?.length ?? 0 })}</h4>
        <button type="button" className="admin-link" onClick={props.onClose}>
          {t("collapseBtn")}
        </button>
      </header>
      <div className="lv-merge-actions">
        <button type="button" className="admin-button admin-button-secondary" onClick={() => void extract()}>
          {extracting ? t("lvExtractStop") : `① ${t("lvExtractBtn")}`}
        </button>
        <button
          type="button"
          className="admin-button admin-button-secondary"
          disabled={busy}
          onClick={() => void suggest("attrs")}
        >
          {suggesting === "attrs" ? t("loading") : t("lvSuggestBtn")}
        </button>
        <button
          type="button"
          className="admin-button admin-button-secondary"
          disabled={busy}
          onClick={() => void suggest("label")}
        >
          {suggesting === "label" ? t("loading") : t("lvSuggestByLabelBtn")}
        </button>
        <button
          type="button"
          className="admin-button admin-button-primary"
          disabled={high.length === 0 || applying}
          onClick={() => void apply()}
        >
          {t("lvApplyHighConf", { count: high.length })}
        </button>
      </div>
      {progress && (
        <p className="admin-muted" role="status">
          {progress}
        </p>
      )}
      {suggestions?.length === 0 && <p className="admin-empty">{t("lvSuggestEmpty")}</p>}
      {suggestions && suggestions.length > 0 && (
        <ul className="lv-groups">
          {suggestions.map((group) => (
            <li
              key={group.groupingKey}
              className="lv-group"
              data-high={isHighConfidence(group.confidence) || undefined}
            >
              <strong>✦ {group.label || group.groupingKey}</strong>{" "}
              <span className="lv-confidence">
                {t("lvConfidence", { value: group.confidence.toFixed(2) })}
              </span>
              <ul className="lv-group-members">
                {group.members.map((m) => (
                  <li key={m.externalId}>
                    {m.supplierCode} #{m.externalId} ${m.cost.toFixed(2)}
                  </li>
                ))}
              </ul>
            </li>
          ))}
        </ul>
      )}
    </section>
  );
}
