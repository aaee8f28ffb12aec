// The variant-name condensing tool's run, apart from the screen: requests
// slice by slice, retries with growing waits, drafts saved as rows pile up,
// and the progress kept in session storage so that a reload resumes the run.
import { followStream, type StreamEvent } from "../core/event-stream";

export const PROGRESS_KEY = "morvik:condense:progress";
export const REQUEST_TIMEOUT_MS = 150_000;
export const MAX_REQUESTS = 5000;
export const RETRY_DELAYS_S = [3, 8, 20, 45, 90] as const;
export const FLUSH_AT = 400;
export const KEEP_AFTER_FLUSH = 80;
export const LOG_KEEP = 40;

export type Lang = "zh" | "en" | "ja" | "ko";
export const LANGS: readonly Lang[] = ["zh", "en", "ja", "ko"];

export interface CondenseRow {
  externalId: string;
  group: string;
  origZh: string;
  origEn: string;
  live: Record<Lang, string>;
  draft: Record<Lang, string>;
  checked: boolean;
}

export interface Cursor {
  g: number;
  o: number;
}

export interface CondenseProgress {
  cursor: Cursor;
  done: number;
  flushed: number;
  remaining: number | "?";
}

type Store = Pick<Storage, "getItem" | "setItem" | "removeItem">;

const str = (v: unknown) => (typeof v === "string" ? v : "");
const isInt = (v: unknown): v is number => typeof v === "number" && Number.isInteger(v);
const cap = (lang: Lang) => lang[0]!.toUpperCase() + lang.slice(1);

/** A row as the service sends it; drafts trimmed, checked when all four are there. */
export function rowFromItem(raw: unknown): CondenseRow {
  const item = (raw ?? {}) as Record<string, unknown>;
  const live = {} as Record<Lang, string>;
  const draft = {} as Record<Lang, string>;
  for (const lang of LANGS) {
    live[lang] = str(item[`live${cap(lang)}`]);
    draft[lang] = str(item[`suggest${cap(lang)}`]).trim();
  }
  return {
    externalId: str(item["externalId"]),
    group: str(item["group"]),
    origZh: str(item["origZh"]),
    origEn: str(item["origEn"]),
    live,
    draft,
    checked: LANGS.every((lang) => draft[lang] !== ""),
  };
}

/** `incoming` merged into `rows` by external id: replacing a row shown, else appended. */
export function mergeRows(rows: readonly CondenseRow[], incoming: readonly CondenseRow[]): CondenseRow[] {
  const out = [...rows];
  const at = new Map(out.map((r, i) => [r.externalId, i]));
  for (const row of incoming) {
    const i = at.get(row.externalId);
    if (i === undefined) {
      at.set(row.externalId, out.length);
      out.push(row);
    } else out[i] = row;
  }
  return out;
}

export const hasDraft = (row: CondenseRow) => LANGS.some((lang) => row.draft[lang].trim() !== "");
/** A draft that differs from what buyers see now. */
export const differs = (row: CondenseRow, lang: Lang) => row.draft[lang].trim() !== row.live[lang].trim();
export const applyItems = (rows: readonly CondenseRow[]) =>
  rows.map((r) => ({ externalId: r.externalId, ...r.draft }));

export function readProgress(store: Store): CondenseProgress | null {
  try {
    const parsed = JSON.parse(store.getItem(PROGRESS_KEY) ?? "null") as Partial<CondenseProgress> | null;
    const cursor = parsed?.cursor;
    if (!cursor || !isInt(cursor.g) || !isInt(cursor.o)) return null;
    return {
      cursor: { g: cursor.g, o: cursor.o },
      done: isInt(parsed.done) ? parsed.done : 0,
      flushed: isInt(parsed.flushed) ? parsed.flushed : 0,
      remaining: typeof parsed.remaining === "number" ? parsed.remaining : "?",
    };
  } catch {
    return null;
  }
}

export interface LogEntry {
  id: number;
  slice: number;
  group: string;
  provider: string;
  attempt: number;
  state: "running" | "done" | "failed";
  durationMs: number | null;
  prompt: string;
  thinking: string;
  output: string;
  error: string;
}

export type Status =
  | { key: "uplCondenseProgress"; done: number; remaining: number | "?" }
  | { key: "uplCondensePaused"; count: number }
  | { key: "uplCondenseRetrying"; seconds: number; attempt: number; max: number }
  | { key: "uplCondenseAllSaved" | "uplCondenseGenDone"; count: number }
  | { key: "uplCondenseAutoSaved"; saved: number; remaining: number | "?" }
  | null;

export interface RunnerDeps {
  /** POSTs one condensing request; the response is read as an event stream. */
  request(body: Record<string, unknown>, signal: AbortSignal): Promise<Response>;
  /** Saves rows as drafts; the number saved, or null on failure. */
  saveDrafts(rows: CondenseRow[]): Promise<number | null>;
  sleep(ms: number): Promise<void>;
  store: Store;
  /** A failure the screen toasts; null: the fallback text. */
  onError(message: string | null): void;
  onChange(): void;
}

export type Scope = "missing" | "all";

/**
 * One condensing tool's state and runs. Each run gets a number; a run that is
 * no longer the latest stops at its next step and changes nothing.
 */
export class CondenseRunner {
  rows: CondenseRow[] = [];
  log: LogEntry[] = [];
  status: Status = null;
  running = false;
  /** The last run ended without finishing: "continue" is offered. */
  resumable = false;
  defaultPrompt = "";
  prompt = "";
  private cursor: Cursor = { g: 0, o: 0 };
  private restored = 0;
  private generated = new Set<string>();
  private flushed = 0;
  private remaining: number | "?" = "?";
  private autoSaved = false;
  private run = 0;
  private controller: AbortController | null = null;
  private stopFlag = false;
  private logId = 0;

  constructor(private readonly deps: RunnerDeps) {}

  /** Opening the tool: resumes saved progress, else starts a fresh "missing" run. */
  open(): Promise<void> {
    const saved = readProgress(this.deps.store);
    if (!saved) return this.start("missing");
    this.cursor = saved.cursor;
    this.restored = saved.done;
    this.flushed = saved.flushed;
    this.remaining = saved.remaining;
    this.generated = new Set();
    return this.go();
  }

  /** A fresh run: cursor, counters, saved progress and rows reset. */
  start(scope: Scope): Promise<void> {
    this.deps.store.removeItem(PROGRESS_KEY);
    this.cursor = { g: 0, o: 0 };
    this.restored = 0;
    this.flushed = 0;
    this.remaining = "?";
    this.generated = new Set();
    this.rows = [];
    this.autoSaved = false;
    this.scope = scope;
    return this.go();
  }

  resume(): Promise<void> {
    return this.go();
  }

  private scope: Scope = "missing";

  /** Stop: the request aborted, the saved progress removed. */
  stop() {
    this.stopFlag = true;
    this.controller?.abort();
    this.deps.store.removeItem(PROGRESS_KEY);
  }

  /** Closing or leaving: the run ends and the rows on screen are saved as drafts without waiting. */
  close() {
    this.run += 1;
    this.controller?.abort();
    this.running = false;
    const rows = this.rows.filter(hasDraft);
    if (rows.length) void this.deps.saveDrafts(rows);
  }

  /** Loading drafts ends any run and clears the saved progress. */
  endForDrafts() {
    this.run += 1;
    this.controller?.abort();
    this.running = false;
    this.resumable = false;
    this.deps.store.removeItem(PROGRESS_KEY);
  }

  setRows(rows: CondenseRow[]) {
    this.rows = rows;
    this.deps.onChange();
  }

  private save() {
    const progress: CondenseProgress = {
      cursor: this.cursor,
      done: this.done(),
      flushed: this.flushed,
      remaining: this.remaining,
    };
    this.deps.store.setItem(PROGRESS_KEY, JSON.stringify(progress));
  }

  private done() {
    return this.restored + this.generated.size;
  }

  private async go(): Promise<void> {
    const run = ++this.run;
    const live = () => run === this.run;
    this.controller?.abort();
    this.running = true;
    this.resumable = false;
    this.stopFlag = false;
    this.deps.onChange();
    let retries = 0;
    let finished = false;
    for (let requests = 0; requests < MAX_REQUESTS && live() && !this.stopFlag; requests++) {
      const outcome = await this.request();
      if (!live()) return;
      if (this.stopFlag) break;
      if (!outcome.ok) {
        retries += 1;
        if (retries > RETRY_DELAYS_S.length) {
          this.deps.onError(outcome.error);
          await this.flushAtEnd();
          if (!live()) return;
          this.status = { key: "uplCondensePaused", count: this.done() };
          this.running = false;
          this.resumable = true;
          this.deps.onChange();
          return;
        }
        const seconds = RETRY_DELAYS_S[retries - 1]!;
        this.status = { key: "uplCondenseRetrying", seconds, attempt: retries, max: RETRY_DELAYS_S.length };
        this.deps.onChange();
        for (let waited = 0; waited < seconds * 1000 && live() && !this.stopFlag; waited += 500)
          await this.deps.sleep(500);
        if (!live()) return;
        continue;
      }
      retries = 0;
      if (outcome.next) this.cursor = outcome.next;
      this.remaining = outcome.remaining;
      this.save();
      if (outcome.finished) {
        this.deps.store.removeItem(PROGRESS_KEY);
        this.status = {
          key: this.autoSaved ? "uplCondenseAllSaved" : "uplCondenseGenDone",
          count: this.done(),
        };
        finished = true;
        break;
      }
      if (this.rows.length >= FLUSH_AT) {
        const saved = await this.deps.saveDrafts(this.rows.filter(hasDraft));
        if (!live()) return;
        if (saved !== null) {
          this.flushed += saved;
          this.autoSaved = true;
          this.rows = this.rows.slice(-KEEP_AFTER_FLUSH);
          this.save();
          this.status = { key: "uplCondenseAutoSaved", saved, remaining: this.remaining };
        }
      }
      this.deps.onChange();
    }
    if (!live()) return;
    const status = this.status;
    // The rows are drafts before the run shows as ended, so promoting all right after includes them.
    await this.flushAtEnd();
    if (!live()) return;
    this.status = finished ? status : { key: "uplCondenseGenDone", count: this.done() };
    if (!finished && !this.stopFlag) this.resumable = true;
    this.running = false;
    this.deps.onChange();
  }

  private async flushAtEnd() {
    const rows = this.rows.filter(hasDraft);
    if (rows.length) await this.deps.saveDrafts(rows);
  }

  // One request over the stream; ok only when its `done` came.
  private async request(): Promise<
    | { ok: true; next: Cursor | null; remaining: number | "?"; finished: boolean }
    | { ok: false; error: string | null }
  > {
    const controller = new AbortController();
    this.controller = controller;
    let timedOut = false;
    const timer = setTimeout(() => {
      timedOut = true;
      controller.abort();
    }, REQUEST_TIMEOUT_MS);
    let doneEvent: Record<string, unknown> | null = null;
    let fatal: string | null = null;
    try {
      const custom = this.prompt.trim() && this.prompt !== this.defaultPrompt ? this.prompt : null;
      const response = await this.deps.request(
        { cursor: this.cursor, scope: this.scope, ...(custom !== null && { systemPrompt: custom }) },
        controller.signal,
      );
      const outcome = await followStream(
        response,
        ["done", "fatal"],
        (event) => {
          if (event.event === "done") doneEvent = event.data;
          else if (event.event === "fatal") fatal = str(event.data["message"]) || null;
          else this.take(event);
        },
        controller.signal,
      );
      if (outcome.kind === "refused") return { ok: false, error: outcome.error };
    } catch {
      return { ok: false, error: null };
    } finally {
      clearTimeout(timer);
    }
    if (timedOut || fatal !== null || doneEvent === null)
      return { ok: false, error: timedOut ? null : fatal };
    const d = doneEvent as Record<string, unknown>;
    const next = d["nextCursor"] as Partial<Cursor> | undefined;
    return {
      ok: true,
      next: next && isInt(next.g) && isInt(next.o) ? { g: next.g, o: next.o } : null,
      remaining: typeof d["remaining"] === "number" ? d["remaining"] : "?",
      finished: d["done"] === true,
    };
  }

  private groups = new Map<number, string>();

  private take({ event, data }: StreamEvent) {
    const slice = typeof data["slice"] === "number" ? data["slice"] : -1;
    if (event === "plan") {
      if (Array.isArray(data["slices"]))
        for (const s of data["slices"] as Record<string, unknown>[])
          if (typeof s["slice"] === "number") this.groups.set(s["slice"], str(s["group"]));
      const system = str(data["promptSystem"]);
      if (system && !this.defaultPrompt) this.defaultPrompt = system;
      if (!this.prompt.trim() && this.defaultPrompt) this.prompt = this.defaultPrompt;
    } else if (event === "call_start") {
      this.log = [
        ...this.log,
        {
          id: ++this.logId,
          slice,
          group: this.groups.get(slice) ?? "",
          provider: str(data["provider"]),
          attempt: typeof data["attempt"] === "number" ? data["attempt"] : 1,
          state: "running" as const,
          durationMs: null,
          prompt: str(data["promptUser"]),
          thinking: "",
          output: "",
          error: "",
        },
      ].slice(-LOG_KEEP);
    } else if (event === "delta") {
      this.updateRunning(slice, (e) =>
        data["kind"] === "thinking"
          ? { ...e, thinking: e.thinking + str(data["text"]) }
          : { ...e, output: e.output + str(data["text"]) },
      );
    } else if (event === "call_end") {
      this.updateRunning(slice, (e) => ({
        ...e,
        state: data["ok"] === true ? "done" : "failed",
        durationMs: typeof data["durationMs"] === "number" ? data["durationMs"] : null,
        error: str(data["error"]),
      }));
    } else if (event === "slice_done") {
      const items = Array.isArray(data["items"]) ? (data["items"] as unknown[]).map(rowFromItem) : [];
      this.rows = mergeRows(this.rows, items);
      for (const row of items) this.generated.add(row.externalId);
      this.status = { key: "uplCondenseProgress", done: this.done(), remaining: this.remaining };
    } else if (event === "slice_error") {
      this.log = [
        ...this.log,
        {
          id: ++this.logId,
          slice,
          group: this.groups.get(slice) ?? "",
          provider: "",
          attempt: 1,
          state: "failed" as const,
          durationMs: null,
          prompt: "",
          thinking: "",
          output: "",
          error: str(data["message"]),
        },
      ].slice(-LOG_KEEP);
    }
    this.deps.onChange();
  }

  private updateRunning(slice: number, change: (e: LogEntry) => LogEntry) {
    for (let i = this.log.length - 1; i >= 0; i--) {
      const entry = this.log[i]!;
      if (entry.slice === slice && entry.state === "running") {
        this.log = this.log.map((e, j) => (j === i ? change(e) : e));
        return;
      }
    }
  }
}
