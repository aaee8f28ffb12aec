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

export interface SalesTrendDay {
  date: string;
  cny: number;
  orders: number;
}

export interface SalesGroup {
  key?: string;
  title?: string;
  cny: number;
  orders: number;
  qty?: number;
}

export interface TopBuyer {
  email: string;
  orders: number;
  cny: number;
  lastAt: Date | string;
}

export interface SalesDashboard {
  overview?: SalesOverview;
  trend?: SalesTrendDay[];
  byProduct?: SalesGroup[];
  byPayment?: SalesGroup[];
  byFulfill?: SalesGroup[];
  topBuyers?: TopBuyer[];
}

export interface DaySale {
  orderId: string;
  createdAt: Date | string;
  title: string;
  email: string;
  num: number;
  cny: number;
}

export interface DaySales {
  overview: { cny: number; orders: number; avgCny: number; buyers: number };
  orders: DaySale[];
}

export interface PresenceAddress {
  ip: string;
  place?: string | null;
  count: number;
}

export interface OnlinePresence {
  available?: boolean;
  total?: number;
  loggedIn?: number;
  anonymous?: number;
  byCountry?: { country: string; count: number; ips: PresenceAddress[] }[];
  byEmail?: { email: string; count: number }[];
}

export interface ReissueRecord {
  id: number;
  status: string;
  num: number;
  source: string;
  created_at: Date | string;
  operator: string;
  reissue_order_id?: string | null;
  accs_note?: string | null;
  note?: string | null;
  error?: string | null;
  kami?: string | null;
}

export interface AdminOrderRow {
  orderId: string;
  email: string;
  productTitle: string;
  subcategory?: string | null;
  num: number;
  price: number;
  paymentUsd: number;
  status: number;
  createdAt: Date | string;
  isAccs: boolean;
  /** Paid, not fulfilled, and no wallet to refund: staff owe the refund. */
  refundDue?: boolean;
  records: ReissueRecord[];
}

export interface AdminOrderListInput {
  email?: string;
  orderId?: string;
  category?: string;
  subcategory?: string;
  refundDue?: boolean;
  limit: number;
  beforeId?: string;
}

export interface AdminOrderPage {
  rows: AdminOrderRow[];
  nextCursor: string | null;
  hasMore: boolean;
}

export const orders = {
  salesDashboard: query<{ days: 7 | 30 | 90 }, SalesDashboard>("staff"),
  salesByDay: query<{ date: string }, DaySales>("staff"),
  onlinePresence: query<void, OnlinePresence>("staff"),
  adminOrderList: query<AdminOrderListInput, AdminOrderPage>("staff"),
};
