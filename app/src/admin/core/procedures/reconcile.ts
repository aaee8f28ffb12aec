import { query } from "../../../core/rpc";

export interface ReconcileRow {
  id: number;
  orderId: string;
  email: string;
  productTitle: string;
  num: number;
  paymentType: string;
  fulfillStatus?: string | null;
  sellUsd: number;
  costUsd?: number | null;
  profitUsd?: number | null;
  accsPlatformOrder?: string | null;
  createdAt: Date | string;
}

export interface ReconcileSummary {
  orderCount: number;
  sellTotal: number;
  costTotal: number;
  profitTotal: number;
}

export interface ReconcilePage {
  rows: ReconcileRow[];
  nextCursor: string | null;
  hasMore: boolean;
  summary?: ReconcileSummary;
}

export interface ReconcileListInput {
  channel?: string;
  fulfillStatus?: string;
  from?: string;
  to?: string;
  limit: number;
  cursor?: string;
}

export interface SupplierOrder {
  id: number;
  linkType: string;
  accsOrderId: string;
  account: { email: string; balance?: number | null; status?: number | null } | null;
  partnerId?: string | null;
  quantity: number;
  unitPrice: number;
  totalPrice: number;
  paidNetwork: string;
  status: string;
  deliveredAt?: Date | string | null;
  cryptoCurrency?: string | null;
  cryptoAmount?: string | null;
}

export interface ReconcileDetail {
  snapshot: { costUsd?: number | null; supplierOrderNo?: string | null };
  supplierOrders: SupplierOrder[];
}

export const reconcile = {
  list: query<ReconcileListInput, ReconcilePage>("staff"),
  detail: query<{ orderId: number }, ReconcileDetail>("staff"),
};
