import { useMemo, useState } from "react";
import { Area, AreaChart, CartesianGrid, Legend, ResponsiveContainer, Tooltip, XAxis, YAxis } from "recharts";
import { useLocale, useTexts } from "../../core/i18n";
import type { ProviderUsage, UsageCalendar, UsageLog, UsageStats } from "../core/procedures";
import { useAdminRpc } from "../core/session-context";
import { consoleLanguage, type ConsoleLanguage } from "../texts";
import {
  countryFlag,
  countryName,
  DASH,
  formatCost,
  formatTokens,
  groupLogs,
  hourInRange,
  isoDate,
  joinCosts,
  monthWeeks,
  pageCount,
  parseStepPrompt,
  percent,
  PROVIDER_COLORS,
  providerShares,
  sourceColor,
  sourceLabel,
  taskText,
  USAGE_PAGE_SIZE,
  type LogGroup,
  type TrendRange,
} from "./usage-format";
import "./usage.css";

type T = ReturnType<typeof useTexts>;

export default function UsagePanel() {
  const t = useTexts("admin");
  const language = consoleLanguage(useLocale().locale);
  const rpc = useAdminRpc();
  const [page, setPage] = useState(0);
  const stats = rpc.settings.getUsageStats.useQuery(undefined);
  const history = rpc.settings.getUsageHistory.useQuery({ page, limit: USAGE_PAGE_SIZE });

  const refresh = () => {
    setPage(0);
    void stats.refetch();
    void history.refetch();
  };

  return (
    <section className="admin-panel usage-panel">
      <header className="admin-panel-head">
        <div>
          <h2>{t("agentUsageTitle")}</h2>
          <p className="admin-muted">{t("agentUsageDesc")}</p>
        </div>
        <button type="button" className="admin-button admin-button-secondary" onClick={refresh}>
          {t("agentUsageRefresh")}
        </button>
      </header>
      {stats.isError && <p role="alert">{t("agentUsageLoadFailed")}</p>}
      <Tiles stats={stats.data} loading={stats.isLoading} t={t} />
      {!!stats.data?.providerUsage?.length && <Providers providers={stats.data.providerUsage} t={t} />}
      <Breakdowns stats={stats.data} language={language} t={t} />
      <Trend language={language} t={t} />
      <CalendarCard t={t} />
      <History
        logs={history.data?.logs ?? []}
        total={history.data?.total ?? 0}
        page={page}
        setPage={setPage}
        loading={history.isLoading}
        language={language}
        t={t}
      />
    </section>
  );
}

function Tiles({ stats, loading, t }: { stats?: UsageStats; loading: boolean; t: T }) {
  const tokens = stats?.totalTokens ?? 0;
  const costs = (stats?.costByCurrency ?? []).map(({ currency, totalCost }) => ({
    currency,
    cost: totalCost,
  }));
  const tiles: [string, string, string?][] = [
    [t("agentUsageTotal"), (stats?.totalCalls ?? 0).toLocaleString()],
    [t("agentUsageTokens"), formatTokens(tokens)],
    [
      t("agentUsageCache"),
      formatTokens(stats?.cacheReadTokens ?? 0),
      t("agentUsageCacheHit", { rate: percent(stats?.cacheReadTokens ?? 0, tokens, 0) }),
    ],
    [t("agentUsageCost"), costs.length ? joinCosts(costs, " + ") : formatCost(stats?.totalCost, "$")],
  ];
  return (
    <div className="admin-tiles">
      {tiles.map(([label, value, sub]) => (
        <div key={label} className="admin-tile">
          <span className="admin-muted">{label}</span>
          {loading ? (
            <span className="admin-skeleton" />
          ) : (
            <strong className="admin-tile-value">{value}</strong>
          )}
          {sub && !loading && <span className="admin-muted">{sub}</span>}
        </div>
      ))}
    </div>
  );
}

function providerMetric(p: ProviderUsage, t: T) {
  switch (p.metricType) {
    case "balance": {
      const total = Number(p.balance?.total);
      const value = Number.isFinite(total) ? total.toFixed(2) : (p.balance?.total ?? DASH);
      return [t("agentUsageProviderBalance"), `${value} ${p.balance?.currency ?? ""}`.trim()] as const;
    }
    case "usage_5h": {
      const share = Math.min(100, Math.max(0, p.usage5h?.percent ?? 0));
      return [t("agentUsageProviderUsage5h"), `${share.toFixed(1)}%`, share] as const;
    }
    case "api_unavailable":
      return [t("agentUsageProviderApiUnavailable"), p.error ? `${DASH} ${p.error}` : DASH] as const;
    default:
      return [t("agentUsageProviderLocalOnly"), formatTokens(p.local?.tokens ?? 0)] as const;
  }
}

function Providers({ providers, t }: { providers: ProviderUsage[]; t: T }) {
  const shares = providerShares(providers.map((p) => p.local?.tokens ?? 0));
  const color = (i: number) => PROVIDER_COLORS[i % PROVIDER_COLORS.length];
  return (
    <div className="admin-card">
      <div className="admin-card-head">
        <h3>{t("agentUsageProviderTitle")}</h3>
        <span className="admin-muted">{t("agentUsageProviderCount", { count: providers.length })}</span>
      </div>
      <div className="usage-stack" aria-hidden="true">
        {providers.map((p, i) => (
          <span
            key={p.provider}
            style={{ width: `${shares[i]!.width}%`, background: color(i) }}
            title={`${p.provider} · ${formatTokens(p.local?.tokens ?? 0)} · ${shares[i]!.share.toFixed(1)}%`}
          />
        ))}
      </div>
      <ul className="usage-providers">
        {providers.map((p, i) => {
          const [label, value, bar] = providerMetric(p, t);
          return (
            <li key={p.provider}>
              <span className="usage-dot" style={{ background: color(i) }} />
              <strong>{p.provider}</strong>
              <span className="admin-muted">{p.providerType}</span>
              <span className="admin-muted">{label}</span>
              <span>{value}</span>
              {bar !== undefined && (
                <span className="usage-bar">
                  <span style={{ width: `${bar}%` }} />
                </span>
              )}
              {p.metricType === "usage_5h" && p.usage5h && (
                <span className="admin-muted">
                  {t("agentUsageProviderQuota", { used: p.usage5h.used ?? 0, total: p.usage5h.total ?? 0 })}
                  {p.usage5h.windowEnd &&
                    ` · ${t("agentUsageProviderWindowEnds", { time: p.usage5h.windowEnd })}`}
                  {p.usage5h.weeklyEnd &&
                    ` · ${t("agentUsageProviderWeeklyReset", { time: p.usage5h.weeklyEnd })}`}
                </span>
              )}
              <span className="admin-muted">
                {t("agentUsageProviderCalls")} {p.local?.calls ?? 0} · {t("agentUsageProviderTokens")}{" "}
                {formatTokens(p.local?.tokens ?? 0)}
              </span>
            </li>
          );
        })}
      </ul>
    </div>
  );
}

function Breakdowns({ stats, language, t }: { stats?: UsageStats; language: ConsoleLanguage; t: T }) {
  const sources = stats?.sourceBreakdown ?? [];
  const countries = stats?.countryBreakdown ?? [];
  const calls = (list: { calls: number }[]) => list.reduce((sum, item) => sum + item.calls, 0);
  return (
    <div className="usage-breakdowns">
      <div className="admin-card">
        <div className="admin-card-head">
          <h3>{t("agentUsageSourceTitle")}</h3>
          <span className="admin-muted">{t("agentUsageEntries", { count: sources.length })}</span>
        </div>
        <ul className="usage-shares">
          {sources.map((s) => (
            <li key={s.source}>
              <span
                className="admin-chip"
                style={{ borderColor: sourceColor(s.source), color: sourceColor(s.source) }}
              >
                {sourceLabel(s.source, language)}
              </span>
              <span>{percent(s.calls, calls(sources), 0)}%</span>
              <span className="admin-muted">{formatTokens(s.tokens)}</span>
            </li>
          ))}
        </ul>
      </div>
      <div className="admin-card">
        <div className="admin-card-head">
          <h3>{t("agentUsageCountryTitle")}</h3>
          <span className="admin-muted">{t("agentUsageEntries", { count: countries.length })}</span>
        </div>
        <ul className="usage-shares">
          {countries.map((c) => (
            <li key={c.country || "none"}>
              <span>
                {countryFlag(c.country)} {countryName(c.country, language)}
              </span>
              <span>{percent(c.calls, calls(countries), 0)}%</span>
            </li>
          ))}
        </ul>
      </div>
    </div>
  );
}

const RANGES: { range: TrendRange; label: string }[] = [
  { range: "today", label: "Today" },
  { range: "24h", label: "24h" },
  { range: "7d", label: "7d" },
  { range: "30d", label: "30d" },
];

type Point = Record<string, number | string>;

function trendPoints(months: (UsageCalendar | undefined)[], mode: "source" | "type", range: TrendRange) {
  const now = new Date();
  const keep = (hour: string) => hourInRange(hour, range, now);
  if (mode === "type") {
    const points = months
      .flatMap((m) => m?.hours ?? [])
      .filter((h) => keep(h.hour))
      .map((h) => ({
        hour: h.hour,
        input: h.inputTokens,
        output: h.outputTokens,
        cache: h.cacheReadTokens,
        cost: h.cost,
      }));
    return { points: points as Point[], series: ["input", "output", "cache", "cost"] };
  }
  const byHour = new Map<string, Point>();
  const series = new Set<string>();
  for (const row of months.flatMap((m) => m?.hoursBySource ?? [])) {
    if (!keep(row.hour) || row.totalTokens <= 0) continue;
    const point = byHour.get(row.hour) ?? { hour: row.hour };
    point[row.source] = row.totalTokens;
    byHour.set(row.hour, point);
    series.add(row.source);
  }
  const zeros = Object.fromEntries([...series].map((source) => [source, 0]));
  const points = [...byHour.values()].map((point) => ({ ...zeros, ...point }));
  return { points, series: [...series] };
}

function Trend({ language, t }: { language: ConsoleLanguage; t: T }) {
  const rpc = useAdminRpc();
  const [mode, setMode] = useState<"source" | "type">("source");
  const [range, setRange] = useState<TrendRange>("today");
  const now = new Date();
  const previous = new Date(now.getFullYear(), now.getMonth() - 1, 1);
  const current = rpc.settings.getUsageCalendarSummary.useQuery({
    year: now.getFullYear(),
    month: now.getMonth() + 1,
  });
  const before = rpc.settings.getUsageCalendarSummary.useQuery(
    { year: previous.getFullYear(), month: previous.getMonth() + 1 },
    { enabled: range === "7d" || range === "30d" },
  );
  const { points, series } = useMemo(
    () => trendPoints([before.data, current.data], mode, range),
    [before.data, current.data, mode, range],
  );
  const typeLabels: Record<string, string> = {
    input: t("agentUsageInput"),
    output: t("agentUsageOutput"),
    cache: t("agentUsageCache"),
    cost: t("agentUsageCost"),
  };
  const label = (key: string) => (mode === "type" ? (typeLabels[key] ?? key) : sourceLabel(key, language));
  const typeColors: Record<string, string> = {
    input: "#3b82f6",
    output: "#0f6f4d",
    cache: "#d68a2c",
    cost: "#c43b22",
  };
  const color = (key: string) => (mode === "type" ? (typeColors[key] ?? "#9b8b74") : sourceColor(key));

  return (
    <div className="admin-card">
      <div className="admin-card-head">
        <h3>{t("agentUsageTrend")}</h3>
        <div className="admin-toolbar">
          {(["source", "type"] as const).map((m) => (
            <button
              key={m}
              type="button"
              className="admin-chip"
              aria-pressed={mode === m}
              onClick={() => setMode(m)}
            >
              {t(m === "source" ? "agentUsageBySource" : "agentUsageByType")}
            </button>
          ))}
          {RANGES.map((r) => (
            <button
              key={r.range}
              type="button"
              className="admin-chip"
              aria-pressed={range === r.range}
              onClick={() => setRange(r.range)}
            >
              {r.label}
            </button>
          ))}
        </div>
      </div>
      {points.length === 0 ? (
        <p className="admin-empty">{t("agentUsageNoTrend")}</p>
      ) : (
        <div className="usage-trend">
          <ResponsiveContainer width="100%" height={240}>
            <AreaChart data={points}>
              <CartesianGrid strokeDasharray="3 3" stroke="var(--admin-border)" />
              <XAxis dataKey="hour" tick={{ fontSize: 11 }} stroke="var(--admin-muted)" />
              <YAxis
                tickFormatter={(v: number) => formatTokens(v)}
                tick={{ fontSize: 11 }}
                stroke="var(--admin-muted)"
              />
              <Tooltip
                formatter={(value, name) => [
                  name === "cost" ? formatCost(Number(value), "$") : formatTokens(Number(value)),
                  label(String(name)),
                ]}
              />
              <Legend formatter={(name) => label(String(name))} />
              {series.map((key) => (
                <Area
                  key={key}
                  type="monotone"
                  dataKey={key}
                  stroke={color(key)}
                  fill={color(key)}
                  fillOpacity={0.15}
                />
              ))}
            </AreaChart>
          </ResponsiveContainer>
        </div>
      )}
    </div>
  );
}

const MONTHS = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"];
const WEEKDAYS = ["Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"];

function CalendarCard({ t }: { t: T }) {
  const rpc = useAdminRpc();
  const today = new Date();
  const [shown, setShown] = useState({ year: today.getFullYear(), month: today.getMonth() + 1 });
  const [selected, setSelected] = useState(
    isoDate(today.getFullYear(), today.getMonth() + 1, today.getDate()),
  );
  const summary = rpc.settings.getUsageCalendarSummary.useQuery(shown);
  const day = rpc.settings.getUsageDay.useQuery({ date: selected });
  const calls = new Map((summary.data?.days ?? []).map((d) => [d.date, d.totalCalls]));
  const step = (by: number) => {
    const next = new Date(shown.year, shown.month - 1 + by, 1);
    setShown({ year: next.getFullYear(), month: next.getMonth() + 1 });
  };
  const years = [-2, -1, 0, 1, 2].map((d) => today.getFullYear() + d);
  const d = day.data;
  const total = d?.totalCalls ?? 0;
  const failed = total - (d?.successCalls ?? 0);
  const status =
    total === 0
      ? t("agentUsageDayNoRecord")
      : failed > 0
        ? t("agentUsageDayFailCount", { count: failed })
        : t("agentUsageDayAllSuccess");
  const rate = (part: number, whole: number) => {
    const value = percent(part, whole, DASH);
    return value === DASH ? DASH : `${value}%`;
  };

  return (
    <div className="admin-card">
      <div className="admin-card-head">
        <h3>{t("agentUsageCalendar")}</h3>
        <div className="admin-toolbar">
          <button
            type="button"
            className="admin-chip"
            onClick={() => step(-1)}
            aria-label={t("agentUsagePrevMonth")}
          >
            ‹
          </button>
          <strong>{MONTHS[shown.month - 1]}</strong>
          <select
            className="admin-input"
            aria-label={t("agentUsageYear")}
            value={shown.year}
            onChange={(e) => setShown({ ...shown, year: Number(e.target.value) })}
          >
            {years.map((y) => (
              <option key={y} value={y}>
                {y}
              </option>
            ))}
          </select>
          <button
            type="button"
            className="admin-chip"
            onClick={() => step(1)}
            aria-label={t("agentUsageNextMonth")}
          >
            ›
          </button>
        </div>
      </div>
      <div className="usage-calendar" role="grid">
        <div role="row" className="usage-calendar-row">
          {WEEKDAYS.map((w) => (
            <span key={w} role="columnheader" className="admin-muted">
              {w}
            </span>
          ))}
        </div>
        {monthWeeks(shown.year, shown.month).map((week, i) => (
          <div key={i} role="row" className="usage-calendar-row">
            {week.map((dayOfMonth, j) => {
              if (dayOfMonth === null) return <span key={j} role="gridcell" />;
              const date = isoDate(shown.year, shown.month, dayOfMonth);
              return (
                <button
                  key={j}
                  type="button"
                  role="gridcell"
                  className="usage-day"
                  aria-selected={date === selected}
                  data-calls={calls.get(date) ? "" : undefined}
                  onClick={() => setSelected(date)}
                >
                  {dayOfMonth}
                </button>
              );
            })}
          </div>
        ))}
      </div>
      <p className="usage-day-line">
        <strong>{selected}</strong> <span className="admin-muted">{status}</span>
      </p>
      <div className="admin-tiles">
        {[
          [t("agentUsageProviderCalls"), String(total)],
          [t("agentUsageDaySuccessRate"), rate(d?.successCalls ?? 0, total)],
          [
            t("agentUsageProviderCost"),
            d?.costByCurrency?.length ? joinCosts(d.costByCurrency, "+") : formatCost(d?.cost, "$"),
          ],
          [t("agentUsageTokens"), formatTokens(d?.totalTokens ?? 0)],
          [t("agentUsageDayCacheHit"), rate(d?.cacheReadTokens ?? 0, d?.totalTokens ?? 0)],
          [t("agentUsageDayCacheWrite"), formatTokens(d?.cacheWriteTokens ?? 0)],
        ].map(([label, value]) => (
          <div key={label} className="admin-tile">
            <span className="admin-muted">{label}</span>
            <strong className="admin-tile-value">{value}</strong>
          </div>
        ))}
      </div>
    </div>
  );
}

const time = (ms: number, seconds = false) =>
  new Date(ms).toLocaleString(undefined, {
    month: "2-digit",
    day: "2-digit",
    hour: "2-digit",
    minute: "2-digit",
    ...(seconds ? { second: "2-digit" } : {}),
  });

function StatusBadge({ status, t }: { status: number; t: T }) {
  const [key, tone] =
    status === 0
      ? ["agentUsageRunning", "running"]
      : status === 1
        ? ["agentUsageSuccess", "ok"]
        : ["agentUsageError", "error"];
  return (
    <span className="usage-status" data-tone={tone}>
      {t(key)}
    </span>
  );
}

function History(props: {
  logs: UsageLog[];
  total: number;
  page: number;
  setPage(page: number): void;
  loading: boolean;
  language: ConsoleLanguage;
  t: T;
}) {
  const { logs, total, page, setPage, loading, language, t } = props;
  const [open, setOpen] = useState<string | null>(null);
  const groups = groupLogs(logs);
  const pages = pageCount(total);
  return (
    <div className="admin-card">
      <div className="admin-card-head">
        <h3>{t("agentUsageHistory")}</h3>
        <span className="admin-muted">{t("agentUsageHistoryTotal", { count: total })}</span>
      </div>
      {!loading && groups.length === 0 && <p className="admin-empty">{t("agentUsageEmpty")}</p>}
      <ul className="usage-log">
        {groups.map((group) => (
          <LogRow
            key={group.key}
            group={group}
            open={open === group.key}
            toggle={() => setOpen(open === group.key ? null : group.key)}
            language={language}
            t={t}
          />
        ))}
      </ul>
      <div className="admin-toolbar usage-pages">
        <button type="button" className="admin-chip" disabled={page === 0} onClick={() => setPage(page - 1)}>
          {t("agentUsagePrevPage")}
        </button>
        <span>{t("agentUsagePageTotal", { page: page + 1, total: pages })}</span>
        <button
          type="button"
          className="admin-chip"
          disabled={page + 1 >= pages}
          onClick={() => setPage(page + 1)}
        >
          {t("agentUsageNextPage")}
        </button>
      </div>
    </div>
  );
}

function LogRow(props: {
  group: LogGroup<UsageLog>;
  open: boolean;
  toggle(): void;
  language: ConsoleLanguage;
  t: T;
}) {
  const { group, open, toggle, language, t } = props;
  const { first, last, logs } = group;
  const several = logs.length > 1;
  const sum = (pick: (log: UsageLog) => number | undefined) =>
    logs.reduce((s, log) => s + (pick(log) ?? 0), 0);
  return (
    <li>
      <button
        type="button"
        className="usage-log-row"
        aria-expanded={several ? open : undefined}
        onClick={several ? toggle : undefined}
      >
        <span className="admin-chip" style={{ color: sourceColor(first.source ?? "") }}>
          {sourceLabel(first.source, language)}
        </span>
        <span className="usage-log-task">{taskText(first.task)}</span>
        <span className="admin-muted">
          {time(first.created_at)}
          {several && ` → ${time(last.created_at, true)}`}
        </span>
        <span title={first.source_ip ?? undefined}>
          {countryFlag(first.source_country)} {first.source_ip ?? DASH}
        </span>
        <span className="admin-muted">{first.model ?? DASH}</span>
        <span>{formatTokens(sum((log) => log.total_tokens))}</span>
        <span>{(sum((log) => log.duration_ms) / 1000).toFixed(1)}s</span>
        <span>
          {formatCost(
            sum((log) => log.cost),
            first.currency,
          )}
        </span>
        {several ? (
          <span className="admin-chip">{t("agentUsageCalls", { count: logs.length })}</span>
        ) : (
          <StatusBadge status={first.status} t={t} />
        )}
      </button>
      {open && (
        <ol className="usage-steps">
          {[...logs]
            .sort((a, b) => a.created_at - b.created_at)
            .map((log) => (
              <Step key={log.id} log={log} t={t} />
            ))}
        </ol>
      )}
    </li>
  );
}

function Step({ log, t }: { log: UsageLog; t: T }) {
  const rpc = useAdminRpc();
  const detail = rpc.settings.getUsageLogDetail.useQuery({ id: log.id }, { staleTime: 5 * 60_000 });
  const step = parseStepPrompt(detail.data?.step_prompt);
  const firstStep = (log.steps ?? 1) <= 1;
  const boxes: [string, string | undefined][] = firstStep
    ? []
    : [
        ["Eval", step?.evaluation],
        ["Memory", step?.memory],
        ["Next Goal", step?.nextGoal],
        ["Action", step?.action],
      ];
  return (
    <li>
      <div className="usage-step-line">
        <strong>Step {log.steps ?? 1}</strong>
        <span className="admin-muted">{time(log.created_at, true)}</span>
        <span>
          {((log.duration_ms ?? 0) / 1000).toFixed(1)}s
          {log.first_token_ms != null && ` / ${(log.first_token_ms / 1000).toFixed(1)}s`}
        </span>
        <span>
          {formatTokens(log.input_tokens ?? 0)}→{formatTokens(log.output_tokens ?? 0)}
          {(log.cost ?? 0) > 0 && ` · ${formatCost(log.cost, log.currency)}`}
        </span>
        <StatusBadge status={log.status} t={t} />
      </div>
      {step && (
        <div className="usage-step-detail">
          {step.url && <code>{step.url}</code>}
          {firstStep && step.task && <p>{step.task}</p>}
          {boxes.map(([label, text]) =>
            text ? (
              <div key={label} className="usage-step-box">
                <span className="admin-muted">{label}</span>
                <p>{text}</p>
              </div>
            ) : null,
          )}
        </div>
      )}
    </li>
  );
}
