import { query } from "../../../core/rpc";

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

export const orders = {
  salesDashboard: query<{ days: 7 | 30 | 90 }, SalesDashboard>("staff"),
  onlinePresence: query<void, OnlinePresence>("staff"),
};
