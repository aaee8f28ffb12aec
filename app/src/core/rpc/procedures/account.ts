import { mutation, query, type LoginSessionInput } from "../procedure-table";
import type { FulfillStatus } from "./orders";

/** The logged-in customer's account (`account.me`); missing members count as "", 0 and false. */
export interface CustomerAccountRecord {
  email?: string | null;
  /** US dollars. */
  balance?: number | null;
  hasPassword?: boolean | null;
}

/** A successful code login, password login or password reset. */
export interface CustomerLogin {
  token: string;
  email: string;
}

/** The language of a login or reset code mail. */
export type MailLocale = "zh" | "en" | "ja" | "ko";

/** Opaque position of the next page of a list; absent or null on the last page. */
export type PageCursor = string | number;

/** One page of a customer list; the next page is asked for with `cursor` = `nextCursor`. */
export interface Page<Item> {
  items: Item[];
  nextCursor?: PageCursor | null;
}

/** How a recharge is paid, as the service names it. */
export type RechargePayMethod = "weixin" | "nowpayments";

/** A new recharge order (`account.createRecharge`), in the service's snake case. */
export interface RechargeOrder {
  order_id: string;
  pay_method: RechargePayMethod;
  /** WeChat Pay: the QR code image and the payment link it encodes. */
  qrcode_url?: string | null;
  pay_url?: string | null;
  /** WeChat Pay: the yuan the payment asks for. */
  amount_cny?: number | null;
  /** Crypto: where and how much to transfer. */
  pay_address?: string | null;
  pay_amount?: number | null;
  pay_currency?: string | null;
  pay_network?: string | null;
  /** Memo or destination tag the transfer must carry. */
  payin_extra_id?: string | null;
  remaining_seconds?: number | null;
}

/** One balance movement (`account.ledger`). */
export interface LedgerEntry {
  id: string | number;
  /** "recharge", "purchase", "refund", "adjust" or another word shown as it is. */
  type: string;
  /** US dollars; 0 or more is a credit. */
  delta: number;
  balanceAfter: number;
  createdAt: Date | string;
  memo?: string | null;
}

/** An order as listed for its customer (`account.myOrders`); dates and dollars in camel case. */
export interface OrderListItem {
  id: string | number;
  order_id: string;
  product_id: number;
  num: number;
  email: string;
  /** Unit price; yuan for orders without `paymentUsd`. */
  price: number;
  paymentUsd?: number | null;
  /** 0 awaiting payment, 1 paid, 2 timed out. */
  status: number;
  kami?: string | null;
  fulfill_status?: FulfillStatus | null;
  payment: string;
  createdAt: Date | string;
  product?: { title?: string | null; title_en?: string | null; pay_type?: string | null } | null;
}

type PageInput = LoginSessionInput & { limit: number; cursor?: PageCursor };

export const account = {
  me: query<LoginSessionInput, CustomerAccountRecord>("customer"),
  /** Ends the session when the token is still valid; never refused. The answer is not read. */
  logout: mutation<LoginSessionInput, unknown>("public"),
  requestLoginCode: mutation<{ email: string; locale: MailLocale }, { email: string }>("public"),
  verifyLoginCode: mutation<{ email: string; code: string }, CustomerLogin>("public"),
  loginWithPassword: mutation<{ email: string; password: string }, CustomerLogin>("public"),
  requestPasswordReset: mutation<{ email: string; locale: MailLocale }, { email: string }>("public"),
  resetPassword: mutation<{ email: string; code: string; newPassword: string }, CustomerLogin>("public"),
  /** `currentPassword` only for an account that has a password. The answer is not read. */
  setPassword: mutation<LoginSessionInput & { newPassword: string; currentPassword?: string }, unknown>(
    "customer",
  ),
  /** `payCurrency` only for "nowpayments". */
  createRecharge: mutation<
    LoginSessionInput & { amountUsd: number; payMethod: RechargePayMethod; payCurrency?: string },
    RechargeOrder
  >("customer"),
  /** `status` 1: credited. */
  rechargeStatus: query<LoginSessionInput & { orderId: string }, { status: number }>("customer"),
  ledger: query<PageInput, Page<LedgerEntry>>("customer"),
  myOrders: query<PageInput, Page<OrderListItem>>("customer"),
};
