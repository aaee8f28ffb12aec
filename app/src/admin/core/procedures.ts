// The console's procedures, by router and name, with input and result types.
// Every call goes through the admin client; add a procedure here before using it.
import type { Query } from "../../core/rpc";

export interface SalesOverview {
  totalCny?: number;
  totalUsd?: number;
  totalOrders?: number;
  avgCny?: number;
  buyers?: number;
  todayCny?: number;
  todayOrders?: number;
  yestCny?: number;
}

export interface SalesDashboard {
  overview?: SalesOverview;
}

export interface OnlinePresence {
  available?: boolean;
  total?: number;
  loggedIn?: number;
  anonymous?: number;
}

export type SupportSessionStatus = "waiting_human" | "human" | "ai" | "closed";

export interface SupportSessionItem {
  session_id: string;
  email?: string | null;
  status: SupportSessionStatus;
}

export interface AdminProcedures {
  orders: {
    salesDashboard: Query<{ days: 7 | 30 | 90 }, SalesDashboard>;
    onlinePresence: Query<void, OnlinePresence>;
  };
  customerService: {
    adminListSessions: Query<
      { status?: SupportSessionStatus; limit: number },
      { items?: SupportSessionItem[] }
    >;
  };
}

type Routers = keyof AdminProcedures & string;
type ProcedureOf<R extends Routers> = keyof AdminProcedures[R] & string;

export type AdminProcedurePath = { [R in Routers]: `${R}.${ProcedureOf<R>}` }[Routers];

type At<Path> = Path extends `${infer R extends Routers}.${infer P}`
  ? P extends keyof AdminProcedures[R]
    ? AdminProcedures[R][P]
    : never
  : never;

export type AdminQueryPath = {
  [Path in AdminProcedurePath]: At<Path> extends Query<unknown, unknown> ? Path : never;
}[AdminProcedurePath];

export type AdminInput<Path> = At<Path> extends { input: infer I } ? I : never;
export type AdminOutput<Path> = At<Path> extends { output: infer O } ? O : never;
