import { useState } from "react";
import { Area, AreaChart, CartesianGrid, ResponsiveContainer, Tooltip, XAxis, YAxis } from "recharts";
import { useLocale, useTexts } from "../../core/i18n";
import type { SalesGroup } from "../core/procedures";
import { useAdminRpc } from "../core/session-context";
import { consoleLanguage } from "../texts";
import "../orders-panels.css";
import { PresenceCard } from "./PresenceCard";
import {
  approxDollars,
  changeVsYesterday,
  segments,
  shanghaiToday,
  signedPercent,
  trendSeries,
  yuan,
  yuanCents,
  type TrendPoint,
} from "./sales-model";

type Range = 7 | 30 | 90;
type Metric = "cny" | "orders";

const PAYMENT_KEYS: Record<string, string> = {
  weixin: "salesPayWeixin",
  nowpayments: "salesPayCrypto",
  onchain: "salesPayOnchain",
  balance: "salesPayBalance",
  unknown: "salesPayOther",
};
const FULFIL_KEYS: Record<string, string> = {
  kami: "salesFulfillKami",
  accs_stock: "salesFulfillStock",
  accs_direct: "salesFulfillDirect",
};

/** A known key's text; other keys are shown as they are. */
function keyLabel(keys: Record<string, string>, key: string | undefined, t: (key: string) => string): string {
  const textKey = keys[key ?? ""];
  return textKey ? t(textKey) : (key ?? "");
}

export default function SalesPanel() {
  const t = useTexts("admin");
  const language = consoleLanguage(useLocale().locale);
  const rpc = useAdminRpc();
  const [range, setRange] = useState<Range>(30);
  const [metric, setMetric] = useState<Metric>("cny");
  const [day, setDay] = useState<string | null>(null);
  const dashboard = rpc.orders.salesDashboard.useQuery({ days: range });
  const data = dashboard.data;
  const overview = data?.overview;
  const points = trendSeries(range, data?.trend, shanghaiToday(new Date()));
  const allZero = points.every((p) => p.cny === 0 && p.orders === 0);

  return (
    <section className="admin-panel sales-panel" data-panel="sales">
      <header className="admin-panel-head">
        <div>
          <h2>{t("salesTitle")}</h2>
          <p className="admin-muted">{t("salesDesc")}</p>
        </div>
        <div className="admin-toolbar">
          {([7, 30, 90] as const).map((days) => (
            <button
              key={days}
              type="button"
              className="admin-chip"
              aria-pressed={range === days}
              onClick={() => setRange(days)}
            >
              {t(`salesRange${days}`)}
            </button>
          ))}
          <button
            type="button"
            className="admin-button admin-button-secondary"
            onClick={() => void dashboard.refetch()}
          >
            {t("salesRefresh")}
          </button>
        </div>
      </header>

      <PresenceCard />

      <div className="admin-tiles">
        <Tile
          label={t("salesKpiRevenue")}
          loading={!data}
          value={yuan(overview?.totalCny)}
          sub={approxDollars(overview?.totalUsd)}
        />
        <Tile label={t("salesKpiOrders")} loading={!data} value={String(overview?.totalOrders ?? 0)} />
        <Tile label={t("salesKpiAvg")} loading={!data} value={yuanCents(overview?.avgCny)} />
        <Tile label={t("salesKpiBuyers")} loading={!data} value={String(overview?.buyers ?? 0)} />
        <Tile
          label={t("salesKpiToday")}
          loading={!data}
          value={yuan(overview?.todayCny)}
          sub={
            <TodayChange
              today={overview?.todayCny ?? 0}
              yesterday={overview?.yestCny ?? 0}
              orders={overview?.todayOrders ?? 0}
            />
          }
        />
      </div>

      <div className="admin-card">
        <div className="admin-card-head">
          <h3>{t("salesTrendTitle")}</h3>
          <div className="admin-toolbar">
            {(["cny", "orders"] as const).map((m) => (
              <button
                key={m}
                type="button"
                className="admin-chip"
                aria-pressed={metric === m}
                onClick={() => setMetric(m)}
              >
                {t(m === "cny" ? "salesTrendRevenue" : "salesTrendOrders")}
              </button>
            ))}
          </div>
        </div>
        {data && allZero ? (
          <p className="admin-empty">{t("salesTrendEmpty")}</p>
        ) : (
          <TrendChart points={points} metric={metric} onPick={setDay} />
        )}
        <p className="admin-muted">{t("salesTrendHint")}</p>
      </div>

      {day && <DayDetail date={day} onClose={() => setDay(null)} />}

      <div className="orders-breakdowns">
        <Breakdown
          title={t("salesByProduct")}
          groups={data?.byProduct}
          label={(g) => g.title ?? ""}
          hint={(g) => `${g.qty ?? 0} ${t("salesColQty")} · ${g.orders} ${t("salesOrdersUnit")}`}
        />
        <Breakdown
          title={t("salesByPayment")}
          groups={data?.byPayment}
          label={(g) => keyLabel(PAYMENT_KEYS, g.key, t)}
          hint={(g) => `${g.orders} ${t("salesOrdersUnit")}`}
        />
        <Breakdown
          title={t("salesByFulfill")}
          groups={data?.byFulfill}
          label={(g) => keyLabel(FULFIL_KEYS, g.key, t)}
          hint={(g) => `${g.orders} ${t("salesOrdersUnit")}`}
        />
      </div>

      <div className="admin-card">
        <h3>{t("salesTopBuyers")}</h3>
        {data?.topBuyers?.length ? (
          <table className="admin-table">
            <thead>
              <tr>
                <th>{t("salesColRank")}</th>
                <th>{t("salesColEmail")}</th>
                <th>{t("salesColOrders")}</th>
                <th>{t("salesColAmount")}</th>
                <th>{t("salesColLast")}</th>
              </tr>
            </thead>
            <tbody>
              {data.topBuyers.map((b, i) => (
                <tr key={b.email}>
                  <td>{i + 1}</td>
                  <td>{b.email}</td>
                  <td>{b.orders}</td>
                  <td>{yuan(b.cny)}</td>
                  <td>
                    {new Date(b.lastAt).toLocaleDateString(language === "zh" ? "zh-CN" : "en-US", {
                      month: "2-digit",
                      day: "2-digit",
                    })}
                  </td>
                </tr>
              ))}
            </tbody>
          </table>
        ) : (
          <p className="admin-empty">{t("salesEmpty")}</p>
        )}
      </div>
    </section>
  );
}

function Tile({
  label,
  value,
  sub,
  loading,
}: {
  label: string;
  value: string;
  sub?: React.ReactNode;
  loading: boolean;
}) {
  return (
    <div className="admin-tile">
      <div className="admin-muted">{label}</div>
      {loading ? <div className="admin-skeleton" /> : <div className="admin-tile-value">{value}</div>}
      {!loading && sub && <div className="admin-tile-sub">{sub}</div>}
    </div>
  );
}

function TodayChange({ today, yesterday, orders }: { today: number; yesterday: number; orders: number }) {
  const t = useTexts("admin");
  const change = changeVsYesterday(today, yesterday, orders);
  if ("orders" in change) return <span>{`${change.orders} ${t("salesOrdersUnit")}`}</span>;
  return (
    <span>
      {t("salesVsYesterday")}{" "}
      <span className={change.percent >= 0 ? "admin-positive-text" : "admin-negative-text"}>
        {signedPercent(change.percent)}
      </span>
    </span>
  );
}

function TrendChart({
  points,
  metric,
  onPick,
}: {
  points: TrendPoint[];
  metric: Metric;
  onPick: (date: string) => void;
}) {
  return (
    <div className="sales-trend" data-points={points.length}>
      <ResponsiveContainer width="100%" height={240}>
        <AreaChart
          data={points}
          margin={{ top: 8, right: 8, bottom: 0, left: 0 }}
          onClick={(state) => {
            const index = Number(state?.activeTooltipIndex);
            if (Number.isInteger(index) && points[index]) onPick(points[index].date);
          }}
        >
          <defs>
            <linearGradient id="salesTrendFill" x1="0" y1="0" x2="0" y2="1">
              <stop offset="0%" stopColor="#0f6f4d" stopOpacity={0.45} />
              <stop offset="100%" stopColor="#0f6f4d" stopOpacity={0.02} />
            </linearGradient>
          </defs>
          <CartesianGrid strokeDasharray="3 3" stroke="var(--admin-border)" vertical={false} />
          <XAxis
            dataKey="label"
            tick={{ fill: "var(--admin-muted)", fontSize: 12 }}
            stroke="var(--admin-border)"
          />
          <YAxis
            width={56}
            tick={{ fill: "var(--admin-muted)", fontSize: 12 }}
            stroke="var(--admin-border)"
          />
          <Tooltip
            contentStyle={{
              background: "var(--admin-surface)",
              border: "1px solid var(--admin-border)",
              borderRadius: 8,
            }}
            labelFormatter={(label) => `📅 ${String(label)}`}
            formatter={(value) => [metric === "cny" ? yuan(Number(value)) : String(value), ""]}
          />
          <Area
            type="monotone"
            dataKey={metric}
            stroke="#0f6f4d"
            strokeWidth={2}
            fill="url(#salesTrendFill)"
            isAnimationActive={false}
            activeDot={{ r: 5, cursor: "pointer" }}
          />
        </AreaChart>
      </ResponsiveContainer>
    </div>
  );
}

function Breakdown({
  title,
  groups,
  label,
  hint,
}: {
  title: string;
  groups: SalesGroup[] | undefined;
  label: (g: SalesGroup) => string;
  hint: (g: SalesGroup) => string;
}) {
  const t = useTexts("admin");
  const list = groups ?? [];
  const bar = segments(list.map((g) => g.cny));
  return (
    <div className="admin-card">
      <div className="admin-card-head">
        <h3>{title}</h3>
        <span className="admin-muted">{`${t("salesShare")} · ${list.length}`}</span>
      </div>
      {list.length === 0 ? (
        <p className="admin-empty">{t("salesEmpty")}</p>
      ) : (
        <>
          <div className="sales-bar">
            {bar.map((s, i) => (
              <span key={i} style={{ width: `${s.width}%`, background: s.colour }} />
            ))}
          </div>
          <ul className="sales-list">
            {list.map((g, i) => (
              <li key={`${g.key ?? g.title}-${i}`}>
                <span className="sales-dot" style={{ background: bar[i]?.colour }} />
                <span className="sales-label">
                  {label(g)}
                  <small className="admin-muted">{hint(g)}</small>
                </span>
                <span>{yuan(g.cny)}</span>
                <span className="admin-muted">{`${(bar[i]?.share ?? 0).toFixed(1)}%`}</span>
              </li>
            ))}
          </ul>
        </>
      )}
    </div>
  );
}

function DayDetail({ date, onClose }: { date: string; onClose: () => void }) {
  const t = useTexts("admin");
  const rpc = useAdminRpc();
  const day = rpc.orders.salesByDay.useQuery({ date });
  const o = day.data?.overview;
  return (
    <div className="admin-card sales-day" data-date={date}>
      <div className="admin-card-head">
        <h3>{t("salesDayTitle", { date })}</h3>
        <button type="button" className="admin-button admin-button-secondary" onClick={onClose}>
          {t("salesDayClose")}
        </button>
      </div>
      <div className="admin-tiles">
        <Tile label={t("salesDayRevenue")} loading={!o} value={yuan(o?.cny)} />
        <Tile label={t("salesKpiOrders")} loading={!o} value={String(o?.orders ?? 0)} />
        <Tile label={t("salesKpiAvg")} loading={!o} value={yuanCents(o?.avgCny)} />
        <Tile label={t("salesKpiBuyers")} loading={!o} value={String(o?.buyers ?? 0)} />
      </div>
      {day.data && day.data.orders.length === 0 ? (
        <p className="admin-empty">{t("salesDayEmpty")}</p>
      ) : (
        <table className="admin-table">
          <thead>
            <tr>
              <th>{t("salesColTime")}</th>
              <th>{t("salesColProduct")}</th>
              <th>{t("salesColEmail")}</th>
              <th>{t("salesColQty")}</th>
              <th>{t("salesColAmount")}</th>
            </tr>
          </thead>
          <tbody>
            {day.data?.orders.map((sale) => (
              <tr key={sale.orderId}>
                <td>
                  {new Date(sale.createdAt).toLocaleTimeString([], {
                    hour: "2-digit",
                    minute: "2-digit",
                    hour12: false,
                  })}
                </td>
                <td>{sale.title}</td>
                <td>{sale.email}</td>
                <td>{sale.num}</td>
                <td>{yuan(sale.cny)}</td>
              </tr>
            ))}
          </tbody>
        </table>
      )}
    </div>
  );
}
