import { useEffect, useReducer, useRef, useState } from "react";
import { postJson, sendJson } from "../../core/http";
import { toast } from "../../core/frame/toasts";
import { useLocale, useTexts } from "../../core/i18n";
import { errorText } from "../categories/categories-model";
import { useAdminSession } from "../core/session-context";
import {
  CondenseRunner,
  LANGS,
  applyItems,
  differs,
  hasDraft,
  rowFromItem,
  type CondenseRow,
  type Lang,
  type Status,
} from "./condense-model";

const COLUMN: Record<Lang, string> = {
  zh: "uplCondenseColZh",
  en: "uplCondenseColEn",
  ja: "uplCondenseColJa",
  ko: "uplCondenseColKo",
};

/** Short variant names in four languages, proposed batch by batch and kept as drafts until promoted. */
export function CondenseTool({ onClose, onApplied }: { onClose: () => void; onApplied: () => void }) {
  const t = useTexts("admin");
  const { locale } = useLocale();
  const session = useAdminSession();
  const [, redraw] = useReducer((n: number) => n + 1, 0);
  const [acting, setActing] = useState(false);
  const [promptOpen, setPromptOpen] = useState(false);
  const [logOpen, setLogOpen] = useState(true);
  const [loadingDrafts, setLoadingDrafts] = useState(false);
  const logBox = useRef<HTMLDivElement>(null);
  const runnerRef = useRef<CondenseRunner | null>(null);

  const saveDrafts = async (rows: CondenseRow[], keepalive = false): Promise<number | null> => {
    try {
      const reply = await postJson(
        "/api/accsmarket/condense-labels/apply",
        { action: "draft", items: applyItems(rows) },
        { keepalive },
        session.fetch,
      );
      return reply.ok && typeof reply.body?.["applied"] === "number" ? reply.body["applied"] : null;
    } catch {
      return null;
    }
  };

  if (!runnerRef.current) {
    // The log redraws at most every 150 ms however fast the model streams.
    let pending: ReturnType<typeof setTimeout> | null = null;
    runnerRef.current = new CondenseRunner({
      request: (body, signal) => sendJson("/api/accsmarket/condense-labels", body, { signal }, session.fetch),
      saveDrafts: (rows) => saveDrafts(rows),
      sleep: (ms) => new Promise((resolve) => setTimeout(resolve, ms)),
      store: sessionStorage,
      onError: (message) => toast.error(message ?? t("uplCondenseFail")),
      onChange: () => {
        pending ??= setTimeout(() => {
          pending = null;
          redraw();
        }, 150);
      },
    });
  }
  const runner = runnerRef.current;

  useEffect(() => {
    void runner.open();
    // Leaving the page keeps the rows: they go out as drafts on a request that outlives it.
    const leave = () => {
      const rows = runner.rows.filter(hasDraft);
      if (rows.length) void saveDrafts(rows, true);
    };
    window.addEventListener("pagehide", leave);
    return () => {
      window.removeEventListener("pagehide", leave);
      runner.close();
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  useEffect(() => {
    if (logBox.current) logBox.current.scrollTop = logBox.current.scrollHeight;
  });

  const statusText = (status: Status) =>
    status ? t(status.key, status as Record<string, string | number>) : "";

  const loadDrafts = async () => {
    runner.endForDrafts();
    setLoadingDrafts(true);
    try {
      const reply = await postJson("/api/accsmarket/condense-labels/drafts", {}, {}, session.fetch);
      const items = reply.body?.["items"];
      if (!reply.ok || !Array.isArray(items)) {
        const error = reply.body?.["error"];
        toast.error(typeof error === "string" && error ? error : t("uplCondenseFail"));
        return;
      }
      runner.setRows(items.map(rowFromItem));
      if (items.length) toast.success(t("uplCondenseDraftLoaded", { count: items.length }));
      else toast.info(t("uplCondenseNoDraft"));
    } catch (error) {
      toast.error(errorText(error, t("uplCondenseFail")));
    } finally {
      setLoadingDrafts(false);
      redraw();
    }
  };

  const apply = async (action: "draft" | "promote" | "promote_all") => {
    if (acting) return;
    const rows =
      action === "draft"
        ? runner.rows.filter(hasDraft)
        : action === "promote"
          ? runner.rows.filter((r) => r.checked)
          : [];
    if (action !== "promote_all" && rows.length === 0) {
      toast.error(t("uplCondenseNoneSel"));
      return;
    }
    setActing(true);
    try {
      const reply = await postJson(
        "/api/accsmarket/condense-labels/apply",
        action === "promote_all" ? { action } : { action, items: applyItems(rows) },
        {},
        session.fetch,
      );
      if (!reply.ok) {
        const error = reply.body?.["error"];
        toast.error(typeof error === "string" && error ? error : t("uplCondenseApplyFail"));
        return;
      }
      const applied = reply.body?.["applied"];
      const count = typeof applied === "number" ? applied : rows.length;
      if (action === "draft") toast.success(t("uplCondenseDraftSaved", { count }));
      else if (action === "promote") {
        toast.success(t("uplCondenseApplied", { count }));
        onApplied();
        onClose();
      } else {
        toast.success(t("uplCondensePromoteAllDone", { count }));
        onApplied();
      }
    } catch (error) {
      toast.error(errorText(error, t("uplCondenseApplyFail")));
    } finally {
      setActing(false);
    }
  };

  const update = (id: string, change: (r: CondenseRow) => CondenseRow) =>
    runner.setRows(runner.rows.map((r) => (r.externalId === id ? change(r) : r)));
  const allChecked = runner.rows.length > 0 && runner.rows.every((r) => r.checked);
  const checkedCount = runner.rows.filter((r) => r.checked).length;
  const anyRunning = runner.log.some((e) => e.state === "running");

  return (
    <section className="admin-card condense" data-testid="condense-tool">
      <header className="condense-head">
        <h3>
          {t("uplCondensePreviewTitle")} <span className="admin-chip">{t("uplCondenseDraftBadge")}</span>
        </h3>
        <button
          type="button"
          className="admin-button"
          onClick={() => {
            runner.close();
            onClose();
          }}
        >
          {t("uplCondenseClose")}
        </button>
      </header>
      <p className="admin-muted">{t("uplCondenseDraftHint")}</p>

      <div className="admin-toolbar">
        {runner.running ? (
          <button type="button" className="admin-button" onClick={() => runner.stop()}>
            {t("uplCondenseStop")}
          </button>
        ) : (
          <>
            {runner.resumable && (
              <button
                type="button"
                className="admin-button admin-button-primary"
                onClick={() => void runner.resume()}
              >
                {t("uplCondenseResume")}
              </button>
            )}
            <button type="button" className="admin-button" onClick={() => void runner.start("missing")}>
              {t("uplCondenseRegen")}
            </button>
            <button type="button" className="admin-button" onClick={() => void runner.start("all")}>
              {t("uplCondenseRefreshAll")}
            </button>
          </>
        )}
        <button
          type="button"
          className="admin-button"
          disabled={loadingDrafts}
          onClick={() => void loadDrafts()}
        >
          {t("uplCondenseLoadDraft")}
        </button>
        <span className="admin-muted" role="status" data-testid="condense-status">
          {loadingDrafts ? t("uplCondenseLoadingDraft") : statusText(runner.status)}
        </span>
      </div>
      {runner.running && (
        <div className="products-progress condense-progress" role="progressbar" aria-busy="true">
          <div className="products-progress-bar ai-progress-indeterminate" />
        </div>
      )}

      <details open={promptOpen} onToggle={(e) => setPromptOpen(e.currentTarget.open)}>
        <summary>{t("uplCondensePromptTitle")}</summary>
        <textarea
          className="admin-input condense-prompt"
          rows={6}
          aria-label={t("uplCondensePromptTitle")}
          value={runner.prompt}
          onChange={(e) => {
            runner.prompt = e.target.value;
            redraw();
          }}
        />
        <div className="admin-toolbar">
          <button
            type="button"
            className="admin-button"
            onClick={() => {
              runner.prompt = runner.defaultPrompt;
              redraw();
            }}
          >
            {t("uplCondensePromptReset")}
          </button>
          <button
            type="button"
            className="admin-button"
            disabled={runner.running}
            onClick={() => void runner.start("missing")}
          >
            {t("uplCondensePromptRegen")}
          </button>
        </div>
      </details>

      <details open={logOpen} onToggle={(e) => setLogOpen(e.currentTarget.open)}>
        <summary>
          {t("uplCondenseLogTitle")} {anyRunning && <span className="condense-live">●</span>}
        </summary>
        <div className="condense-log" ref={logBox}>
          {runner.log.length === 0 ? (
            <p className="admin-muted">{runner.running ? t("uplCondenseStart") : t("uplCondenseEmpty")}</p>
          ) : (
            runner.log.map((e) => (
              <div key={e.id} className={`condense-entry condense-${e.state}`}>
                <div>
                  <strong>{e.group || `#${e.slice + 1}`}</strong> {e.provider}{" "}
                  {e.attempt > 1 && t("uplCondenseLogAttempt", { n: e.attempt })}{" "}
                  {e.state === "running"
                    ? t("uplCondenseLogRunning")
                    : e.state === "failed"
                      ? `${t("uplCondenseLogFail")} ${e.durationMs !== null ? `${(e.durationMs / 1000).toFixed(1)}s` : ""}`
                      : `${((e.durationMs ?? 0) / 1000).toFixed(1)}s`}
                </div>
                {e.prompt && (
                  <details>
                    <summary>{t("uplCondenseLogPrompt")}</summary>
                    <pre>{e.prompt}</pre>
                  </details>
                )}
                {e.thinking && (
                  <details>
                    <summary>{t("uplCondenseLogThinking")}</summary>
                    <pre>{e.thinking}</pre>
                  </details>
                )}
                <pre>{e.output || (e.state === "running" ? "…" : "")}</pre>
                {e.error && <p className="condense-error">{e.error}</p>}
              </div>
            ))
          )}
        </div>
      </details>

      {runner.rows.length > 0 && (
        <div className="condense-table-wrap">
          <table className="condense-table">
            <thead>
              <tr>
                <th />
                <th>{t("uplCondenseColOrig")}</th>
                {LANGS.map((lang) => (
                  <th key={lang}>{t(COLUMN[lang])}</th>
                ))}
              </tr>
            </thead>
            <tbody>
              {runner.rows.map((row) => (
                <tr key={row.externalId} data-testid="condense-row">
                  <td>
                    <input
                      type="checkbox"
                      aria-label={row.origZh || row.externalId}
                      checked={row.checked}
                      onChange={() => update(row.externalId, (r) => ({ ...r, checked: !r.checked }))}
                    />
                  </td>
                  <td>
                    <div className="admin-muted">{row.group}</div>
                    <div>
                      {(locale === "zh" ? row.origZh : row.origEn || row.origZh) || `#${row.externalId}`}
                    </div>
                  </td>
                  {LANGS.map((lang) => (
                    <td key={lang} data-label={t(COLUMN[lang])}>
                      <div className="admin-muted condense-live-name">
                        {t("uplCondenseLive")}: {row.live[lang] || "—"}
                      </div>
                      <input
                        className={`admin-input${differs(row, lang) ? " condense-changed" : ""}`}
                        aria-label={`${t(COLUMN[lang])} ${row.externalId}`}
                        value={row.draft[lang]}
                        onChange={(e) =>
                          update(row.externalId, (r) => ({
                            ...r,
                            draft: { ...r.draft, [lang]: e.target.value },
                          }))
                        }
                      />
                    </td>
                  ))}
                </tr>
              ))}
            </tbody>
          </table>
        </div>
      )}

      <div className="admin-toolbar">
        <button
          type="button"
          className="admin-button"
          onClick={() => runner.setRows(runner.rows.map((r) => ({ ...r, checked: !allChecked })))}
        >
          {t("uplCondenseSelectAll")}
        </button>
        <button type="button" className="admin-button" disabled={acting} onClick={() => void apply("draft")}>
          {t("uplCondenseSaveDraft")}
        </button>
        <button
          type="button"
          className="admin-button admin-button-primary"
          disabled={acting}
          onClick={() => void apply("promote")}
        >
          {t("uplCondensePromote", { count: checkedCount })}
        </button>
        <button
          type="button"
          className="admin-button"
          disabled={acting}
          onClick={() => void apply("promote_all")}
        >
          {t("uplCondensePromoteAll")}
        </button>
      </div>
    </section>
  );
}
