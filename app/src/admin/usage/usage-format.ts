// What the usage panel computes from the service's figures: number formats,
// source labels, the trend's hour buckets, the calendar and the call log's
// grouping and prompt reading. Plain functions, tested without a DOM.
import type { ConsoleLanguage } from "../texts";
import { shanghaiToday } from "../core/shanghai-date";

export const DASH = "—";

export function formatTokens(tokens: number | null | undefined): string {
  if (tokens == null || !Number.isFinite(tokens)) return DASH;
  if (tokens < 1000) return String(tokens);
  if (tokens < 1e6) return `${(tokens / 1e3).toFixed(1)}k`;
  if (tokens < 1e9) return `${(tokens / 1e6).toFixed(1)}M`;
  return `${(tokens / 1e9).toFixed(1)}B`;
}

export function formatCost(cost: number | null | undefined, currency: string | null | undefined): string {
  if (cost == null || !Number.isFinite(cost)) return DASH;
  const sign = currency === "¥" ? "¥" : "$";
  return `${sign}${cost.toFixed(cost < 0.01 ? 4 : 3)}`;
}

/** Several currencies: " + " between totals, "+" within a day. */
export function joinCosts(
  costs: readonly { currency: string; cost: number }[],
  separator: " + " | "+",
): string {
  return costs.length ? costs.map(({ cost, currency }) => formatCost(cost, currency)).join(separator) : DASH;
}

/** Whole percent of `part` in `whole`; `empty` when there is nothing to divide. */
export function percent<T>(part: number, whole: number, empty: T): number | T {
  return whole > 0 ? Math.round((part / whole) * 100) : empty;
}

const SOURCES: Readonly<Record<string, { zh: string; en: string; color?: string }>> = {
  agent: { zh: "智能体", en: "Agent", color: "#0f6f4d" },
  title_translate: { zh: "标题翻译", en: "Title translation", color: "#3b82f6" },
  accs_sync: { zh: "同步补译", en: "Sync translation", color: "#8b5cf6" },
  keywords: { zh: "关键词生成", en: "Keywords", color: "#d68a2c" },
  skill_draft: { zh: "Skill 草稿", en: "Skill draft", color: "#0ea5a3" },
  subcategory_kami: { zh: "子类卡密", en: "Subcategory key", color: "#c43b22" },
  prompt_translate: { zh: "提示词翻译", en: "Prompt translation", color: "#6366f1" },
  content_translate: { zh: "图文翻译", en: "Content translation" },
  support: { zh: "在线客服", en: "Customer service", color: "#ec4899" },
  support_classify: { zh: "客服问题分类", en: "Support triage" },
  rave_pet: { zh: "桌宠台词", en: "Pet dialogue", color: "#84cc16" },
  rave_holiday: { zh: "节日文案", en: "Holiday copy" },
  rave_think: { zh: "思维扩散", en: "Pet musings" },
  kb_embedding: { zh: "知识库向量化", en: "KB embedding" },
  cs_guide_gen: { zh: "客服指南生成", en: "CS guide generation" },
  label_condense: { zh: "款式名精简", en: "Variant label condense" },
  product_create: { zh: "AI 添加商品", en: "AI product creation" },
};

export function sourceLabel(source: string | null | undefined, language: ConsoleLanguage): string {
  if (!source) return DASH;
  return SOURCES[source]?.[language] ?? source;
}

export const sourceColor = (source: string): string => SOURCES[source]?.color ?? "#9b8b74";

export const PROVIDER_COLORS = ["#0f6f4d", "#3b82f6", "#d68a2c", "#8b5cf6", "#c43b22"] as const;

/** Each provider's share of all tokens in percent, every segment at least 2 % wide. */
export function providerShares(tokens: readonly number[]): { share: number; width: number }[] {
  const total = tokens.reduce((sum, value) => sum + Math.max(0, value), 0);
  return tokens.map((value) => {
    const share = total > 0 ? (Math.max(0, value) / total) * 100 : 0;
    return { share, width: Math.max(2, share) };
  });
}

/** Regional-indicator flag of a two-letter country code; nothing for anything else. */
export function countryFlag(code: string | null | undefined): string {
  if (!code || !/^[A-Za-z]{2}$/.test(code)) return "";
  return String.fromCodePoint(
    ...[...code.toUpperCase()].map((letter) => 0x1f1e6 + letter.charCodeAt(0) - 65),
  );
}

export function countryName(code: string, language: ConsoleLanguage): string {
  if (!/^[A-Za-z]{2}$/.test(code)) return code || DASH;
  try {
    return (
      new Intl.DisplayNames([language === "zh" ? "zh-CN" : "en"], { type: "region" }).of(
        code.toUpperCase(),
      ) ?? code
    );
  } catch {
    return code;
  }
}

export type TrendRange = "today" | "24h" | "7d" | "30d";
const RANGE_HOURS: Record<Exclude<TrendRange, "today">, number> = { "24h": 24, "7d": 168, "30d": 720 };

const two = (n: number) => String(n).padStart(2, "0");

/**
 * Whether an hour bucket ("MM/DD HH…") lies in `range` seen at `now`. Buckets
 * carry no year: one that would lie in the future is last year's.
 */
export function hourInRange(bucket: string, range: TrendRange, now: Date): boolean {
  if (range === "today") {
    // Buckets are Shanghai hours, so "today" is Shanghai's date.
    const today = shanghaiToday(now);
    return bucket.startsWith(`${two(today.getMonth() + 1)}/${two(today.getDate())}`);
  }
  const match = /^(\d{2})\/(\d{2}) (\d{2})/.exec(bucket);
  if (!match) return false;
  const [month, day, hour] = match.slice(1).map(Number) as [number, number, number];
  const at = new Date(now.getFullYear(), month - 1, day, hour);
  if (at > now) at.setFullYear(at.getFullYear() - 1);
  return now.getTime() - at.getTime() <= RANGE_HOURS[range] * 3_600_000;
}

/** The month's days in weeks that start on Sunday; `null` pads the first and last week. */
export function monthWeeks(year: number, month: number): (number | null)[][] {
  const first = new Date(year, month - 1, 1).getDay();
  const days = new Date(year, month, 0).getDate();
  const cells: (number | null)[] = [
    ...Array<null>(first).fill(null),
    ...Array.from({ length: days }, (_, i) => i + 1),
  ];
  while (cells.length % 7) cells.push(null);
  return Array.from({ length: cells.length / 7 }, (_, week) => cells.slice(week * 7, week * 7 + 7));
}

export const isoDate = (year: number, month: number, day: number) => `${year}-${two(month)}-${two(day)}`;

export const USAGE_PAGE_SIZE = 20;
export const pageCount = (total: number) => Math.max(1, Math.ceil(total / USAGE_PAGE_SIZE));

export interface UsageLogLike {
  id: number;
  run_id?: string | null;
  task?: string | null;
  created_at: number;
}

export interface LogGroup<L extends UsageLogLike> {
  key: string;
  logs: L[];
  first: L;
  last: L;
}

/** Logs of one run (else of one task) together; the group with the newest log first. */
export function groupLogs<L extends UsageLogLike>(logs: readonly L[]): LogGroup<L>[] {
  const groups = new Map<string, L[]>();
  for (const log of logs) {
    const key = log.run_id || log.task || "unknown";
    const group = groups.get(key);
    if (group) group.push(log);
    else groups.set(key, [log]);
  }
  const highest = (list: L[]) => Math.max(...list.map((log) => log.id));
  return [...groups.entries()]
    .sort(([, a], [, b]) => highest(b) - highest(a))
    .map(([key, list]) => {
      const byTime = [...list].sort((a, b) => a.created_at - b.created_at);
      return { key, logs: list, first: byTime[0]!, last: byTime[byTime.length - 1]! };
    });
}

const element = (text: string, name: string): string | undefined => {
  const match = new RegExp(`<${name}>([\\s\\S]*?)</${name}>`).exec(text);
  return match?.[1]?.trim();
};

const afterLastClosingTag = (text: string): string => {
  const tags = [...text.matchAll(/<\/[^>]+>/g)];
  const last = tags[tags.length - 1];
  return last ? text.slice(last.index + last[0].length).trim() : "";
};

/** The words a call was asked, for a row: the request element, else the text after the markup. */
export function taskText(task: string | null | undefined): string {
  const text = task ?? "";
  const found =
    element(text, "user_request") ||
    element(text, "human_instruction") ||
    afterLastClosingTag(text) ||
    text
      .split("\n")
      .find((line) => line.trim() && !line.trimStart().startsWith("<"))
      ?.trim() ||
    text.trim();
  return found ? found.slice(0, 60) : DASH;
}

export function shortUrl(url: string): string {
  let short = url;
  try {
    const parsed = new URL(url);
    short = parsed.host + parsed.pathname;
  } catch {
    // not a URL: shown as it is
  }
  return short.length > 60 ? `${short.slice(0, 60)}…` : short;
}

export interface StepDetail {
  task?: string;
  label?: string;
  url?: string;
  evaluation?: string;
  memory?: string;
  nextGoal?: string;
  action?: string;
}

const line = (text: string, heading: string): string | undefined => {
  const at = text.indexOf(heading);
  if (at < 0) return undefined;
  const rest = text.slice(at + heading.length);
  const end = rest.search(/\n(?:[A-Z][A-Za-z ]+:|<)/);
  const value = (end < 0 ? rest : rest.slice(0, end)).trim();
  return value || undefined;
};

function userMessage(stepPrompt: string): string | undefined {
  const messages: unknown = JSON.parse(stepPrompt);
  if (!Array.isArray(messages)) return undefined;
  const user = messages.find((m): m is { role: string; content: unknown } => m?.role === "user");
  if (!user) return undefined;
  if (typeof user.content === "string") return user.content;
  if (Array.isArray(user.content))
    return user.content
      .map((part: { text?: unknown }) => (typeof part?.text === "string" ? part.text : ""))
      .join("\n");
  return undefined;
}

/** What a step of the staff assistant saw and decided, read from the prompt it was sent; null when unreadable. */
export function parseStepPrompt(stepPrompt: string | null | undefined): StepDetail | null {
  let text: string | undefined;
  try {
    text = stepPrompt ? userMessage(stepPrompt) : undefined;
  } catch {
    return null;
  }
  if (!text) return null;
  const state = element(text, "agent_state") ?? "";
  const history = element(text, "agent_history") ?? "";
  const steps = [...history.matchAll(/<step_(\d+)>([\s\S]*?)<\/step_\1>/g)];
  const latest = steps.sort((a, b) => Number(b[1]) - Number(a[1]))[0]?.[2] ?? "";
  const url = line(element(text, "browser_state") ?? "", "Current URL:");
  const detail: StepDetail = {
    task: element(state, "user_request")?.slice(0, 120),
    label: element(state, "step_info") ?? element(text, "step_info"),
    url: url ? shortUrl(url) : undefined,
    evaluation: line(latest, "Evaluation of Previous Step:"),
    memory: line(latest, "Memory:"),
    nextGoal: line(latest, "Next Goal:"),
    action: line(latest, "Action Results:"),
  };
  return Object.values(detail).some(Boolean) ? detail : null;
}
