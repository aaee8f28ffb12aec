// The procedure catalogue: every procedure the front end calls, by router and
// procedure name, with its kind and its input and result types. Screens reach
// procedures only through bindings typed from this table; add a procedure here
// before using it.

export interface Query<Input, Output> {
  kind: "query";
  input: Input;
  output: Output;
}

export interface Mutation<Input, Output> {
  kind: "mutation";
  input: Input;
  output: Output;
}

export type Procedure = Query<unknown, unknown> | Mutation<unknown, unknown>;

/** A platform category of the catalogue (`categories.publicList`). */
export interface PlatformCategory {
  code: string;
  icon?: string | null;
  labelZh?: string | null;
  labelEn?: string | null;
  labelJa?: string | null;
  labelKo?: string | null;
}

/** One product of `unifiedProducts.baseProducts`. */
export interface CatalogueItem {
  id: string;
  title: string;
  titleEn?: string | null;
  category?: string | null;
  subcategory?: string | null;
  payType?: string | null;
  icon?: string | null;
  totalStock: number;
  minPrice: number;
  maxPrice?: number | null;
  /** "accs" for items of the instant account supplier; anything else for the shop's own products. */
  source: string;
  /** Supplier rating; 0 when there is none. */
  rating: number;
  /** Supplier's rejection rate in per cent; 0 when there is none. */
  rejectRate: number;
}

export interface BaseProducts {
  items: CatalogueItem[];
  /** Yuan per US dollar; 6.7 when absent. */
  rate?: number | null;
  auditMode: boolean;
}

/** One subcategory of a platform (`unifiedProducts.categories`). */
export interface CatalogueSubcategory {
  /** The name that items carry in their `subcategory`. */
  subcategory: string;
  labelZh?: string | null;
  labelEn?: string | null;
  labelJa?: string | null;
  labelKo?: string | null;
}

/** A platform's subcategories (`unifiedProducts.categories`). */
export interface PlatformSubcategories {
  /** Platform code, as in `CatalogueItem.category`. */
  platform: string;
  subcategories: CatalogueSubcategory[];
}

/** One entry of the recent purchases ticker (`orders.recent`), in the service's snake case. */
export interface RecentPurchase {
  email?: string | null;
  /** Quantity bought. */
  num: number;
  product: { title: string; title_en?: string | null };
}

/** One variant of a product type (`unifiedProducts.baseProductDetail`). */
export interface ProductVariant {
  externalId: string | number;
  logicalVariantId?: string | number | null;
  labelZh?: string | null;
  labelEn?: string | null;
  labelJa?: string | null;
  labelKo?: string | null;
  /** Account details, Markdown. */
  descZh?: string | null;
  descEn?: string | null;
  /** Unit price in US dollars; the type's price when absent. */
  sellPrice?: number | null;
  originPrice?: number | null;
  stock: number;
  /** Most units one order may take now; the stock when absent. */
  maxOrderableQty?: number | null;
  /** "direct": bought from a supplier when ordered. */
  sourcingMode: "pool" | "direct";
}

/** One sellable type of a product, keyed by its `subcategory`. */
export interface ProductType {
  subcategory: string;
  labelZh?: string | null;
  labelEn?: string | null;
  labelJa?: string | null;
  labelKo?: string | null;
  /** Unit price in US dollars. */
  sellPrice: number;
  originPrice?: number | null;
  stock: number;
  minOrderQty?: number | null;
  orderStep?: number | null;
  /** Type description per locale, Markdown. */
  content?: string | null;
  contentEn?: string | null;
  contentJa?: string | null;
  contentKo?: string | null;
  variants: ProductVariant[];
}

/** The shop's own product with its types and variants; null for an id it does not know. */
export interface ProductDetail {
  /** "social" for a product with types and variants; anything else is an older single-price product. */
  kind?: string | null;
  title: string;
  titleEn?: string | null;
  icon?: string | null;
  category?: string | null;
  /** Yuan per US dollar. */
  rate: number;
  descriptionMd?: string | null;
  descriptionMdEn?: string | null;
  descriptionMdJa?: string | null;
  descriptionMdKo?: string | null;
  /** The types on sale, in display order. */
  subcategories: ProductType[];
}

/** An older single-price product (`products.byId`), in the service's snake case. */
export interface LegacyProduct {
  title: string;
  title_en?: string | null;
  content?: string | null;
  content_en?: string | null;
  pay_type?: string | null;
  /** Units in stock. */
  num: number;
  /** Unit price in yuan, shown as sent. */
  price: number;
  origin_price?: number | null;
}

export interface LegacyProductAnswer {
  item: LegacyProduct | null;
}

/** An item of the instant account supplier (`unifiedProducts.byId`). */
export interface SupplierProduct {
  title: string;
  titleEn?: string | null;
  icon?: string | null;
  category?: string | null;
  subcategory?: string | null;
  totalStock: number;
  /** US dollars. */
  minPrice: number;
  maxPrice?: number | null;
  rating?: number | null;
  rejectRate?: number | null;
}

export interface SupplierProductAnswer {
  item: SupplierProduct | null;
  /** Yuan per US dollar; 6.7 when absent. */
  rate?: number | null;
}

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

/** A new recharge order (`account.createRecharge`), in the service's snake case. */
export interface RechargeOrder {
  order_id: string;
  pay_method: "weixin" | "nowpayments";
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
  fulfill_status?: "processing" | "delivered" | "failed" | "refunded" | null;
  payment: string;
  createdAt: Date | string;
  product?: { title?: string | null; title_en?: string | null; pay_type?: string | null } | null;
}

/** A crypto currency the payment provider accepts (`nowpayments.payOptions`). */
export interface PayOption {
  /** The provider's currency code, sent as `payCurrency` ("usdttrc20"). */
  value: string;
  label: string;
  network?: string | null;
  icon: string;
  /** Smallest amount in US dollars the currency accepts. */
  minUsd: number;
  logoUrl?: string | null;
}

/** What the service delivers for an order: "processing" while a supplier is still being asked. */
export type FulfillStatus = "processing" | "delivered" | "failed" | "refunded";

/** One order as `orders.byOrderId` returns it, in the service's snake case. */
export interface OrderRecord {
  order_id: string;
  product_id: number;
  num: number;
  email: string;
  /** Unit price; yuan for orders without `payment_usd`. */
  price: number;
  /** Dollars paid; 0 or absent for orders priced in yuan. */
  payment_usd?: number | null;
  /** 0 awaiting payment, 1 paid, 2 timed out. */
  status: number;
  /** The delivered credentials; empty, absent or "[]" while nothing is delivered. */
  kami?: string | null;
  /** Null when the order has no supplier fulfilment. */
  fulfill_status?: FulfillStatus | null;
  /** As stored: "微信" for WeChat Pay. */
  payment: string;
  created_at: Date | string;
}

/** Input of `orders.create`; the members marked optional are left out where they do not apply. */
export interface CreateOrderInput {
  product_id: number;
  num: number;
  email: string;
  /** "crypto" or "微信". */
  payment: string;
  subcategory?: string;
  variantExternalId?: string | number;
  logicalVariantId?: string | number;
  /** The chosen `PayOption` value; crypto only. */
  payCurrency?: string;
  locale: string;
}

/** A new storefront order: a WeChat payment (`qrcode_url`) or a crypto one (`pay_address`). */
export interface CreatedOrder {
  order_id: string;
  /** WeChat Pay: the QR code image and the payment link it encodes. */
  qrcode_url?: string | null;
  pay_url?: string | null;
  /** Crypto: where and how much to transfer. */
  pay_address?: string | null;
  pay_amount?: number | null;
  pay_currency?: string | null;
  pay_network?: string | null;
  /** Memo or destination tag the transfer must carry. */
  payin_extra_id?: string | null;
  remaining_seconds?: number | null;
}

type SessionInput = { sessionToken: string };

/** Who speaks in the support chat. */
export type ChatRole = "user" | "assistant" | "agent" | "system";

/** "ai" first; "waiting_human" after a handover until an agent answers ("human"). */
export type ChatStatus = "ai" | "waiting_human" | "human" | "closed";

/** A support chat message; ids increase with time. */
export interface ChatMessage {
  id: number;
  role: ChatRole;
  /** May hold emoticon codes ("[微笑]") and mention marks. */
  content: string;
  /** ISO 8601. */
  createdAt: string;
  /** Absolute, or a path under the service origin. */
  imageUrl?: string | null;
  /** Role "agent" only. */
  agentName?: string | null;
}

export interface ChatSessionAnswer {
  sessionId: string;
  messages: ChatMessage[];
  status: ChatStatus;
}

export interface ChatPollAnswer {
  /** The session's whole list, oldest first. */
  messages: ChatMessage[];
  status: ChatStatus;
  /** Highest buyer message id an agent has read. */
  agentReadUntilId?: number | null;
}

export interface SupportFaq {
  id: number;
  question: string;
  answer: string;
}

/** The chat's language: "zh" in the Chinese interface, "en" in every other. */
export type ChatLocale = "zh" | "en";

export interface RpcCatalogue {
  categories: {
    publicList: Query<void, PlatformCategory[]>;
  };
  unifiedProducts: {
    baseProducts: Query<void, BaseProducts>;
    categories: Query<void, PlatformSubcategories[]>;
    /** Input: the purchase route's id, "d-12" or "12". */
    baseProductDetail: Query<string, ProductDetail | null>;
    /** Input: {id: "a-12"}. */
    byId: Query<{ id: string }, SupplierProductAnswer>;
  };
  products: {
    /** Input: the numeric product id. */
    byId: Query<number, LegacyProductAnswer>;
  };
  orders: {
    /** Input: how many purchases, as a bare number (the home page asks for 20). */
    recent: Query<number, RecentPurchase[]>;
    create: Mutation<CreateOrderInput, CreatedOrder>;
    /** Input: the order number as a bare text. A mutation, so every status check reaches the service. */
    byOrderId: Mutation<string, OrderRecord | null>;
  };
  account: {
    me: Query<SessionInput, CustomerAccountRecord>;
    /** The answer is not read. */
    logout: Mutation<SessionInput, unknown>;
    requestLoginCode: Mutation<{ email: string; locale: MailLocale }, { email: string }>;
    verifyLoginCode: Mutation<{ email: string; code: string }, CustomerLogin>;
    loginWithPassword: Mutation<{ email: string; password: string }, CustomerLogin>;
    requestPasswordReset: Mutation<{ email: string; locale: MailLocale }, { email: string }>;
    resetPassword: Mutation<{ email: string; code: string; newPassword: string }, CustomerLogin>;
    /** `currentPassword` only for an account that has a password. The answer is not read. */
    setPassword: Mutation<SessionInput & { newPassword: string; currentPassword?: string }, unknown>;
    /** `payCurrency` only for "nowpayments". */
    createRecharge: Mutation<
      SessionInput & { amountUsd: number; payMethod: "weixin" | "nowpayments"; payCurrency?: string },
      RechargeOrder
    >;
    /** `status` 1: credited. */
    rechargeStatus: Query<SessionInput & { orderId: string }, { status: number }>;
    ledger: Query<SessionInput & { limit: number; cursor?: PageCursor }, Page<LedgerEntry>>;
    myOrders: Query<SessionInput & { limit: number; cursor?: PageCursor }, Page<OrderListItem>>;
  };
  nowpayments: {
    payOptions: Query<void, PayOption[]>;
  };
  customerService: {
    /**
     * Creates a session, or continues `sessionId` when the service still knows it.
     * `sessionToken` (logged-in customers) proves that `email` is the customer's own.
     */
    ensureSession: Mutation<
      {
        sessionId?: string;
        email?: string;
        locale: ChatLocale;
        pageContext?: { path: string };
        sessionToken?: string;
      },
      ChatSessionAnswer
    >;
    /** An unknown session fails with `data.code` "NOT_FOUND". */
    poll: Query<{ sessionId: string; sinceId: number }, ChatPollAnswer>;
    sendMessage: Mutation<{ sessionId: string; content: string; imageUrl?: string }, { status: ChatStatus }>;
    /** `reason` "AI 自动转接" when the assistant asked for the handover; absent when the buyer did. */
    handoff: Mutation<{ sessionId: string; reason?: string }, unknown>;
    /** `email`: where the code went (absent when the service does not say). */
    requestEmailCode: Mutation<{ sessionId: string }, { email?: string | null }>;
    /** Fails when neither the order number nor the code matches. */
    verifyEmail: Mutation<
      { sessionId: string; orderId: string } | { sessionId: string; code: string },
      unknown
    >;
    listFaqs: Query<{ locale: ChatLocale }, SupportFaq[]>;
  };
  /** Offered by the reference service in sandbox mode only: each returns its input. */
  sandbox: {
    echo: Query<unknown, unknown>;
    echoWrite: Mutation<unknown, unknown>;
  };
}

export type ProcedureKind = Procedure["kind"];
type RouterName = keyof RpcCatalogue & string;

/** "router.procedure" of every procedure of the given kind. */
export type ProcedurePath<Kind extends ProcedureKind = ProcedureKind> = {
  [R in RouterName]: {
    [P in keyof RpcCatalogue[R] & string]: RpcCatalogue[R][P] extends { kind: Kind } ? `${R}.${P}` : never;
  }[keyof RpcCatalogue[R] & string];
}[RouterName];

export type ProcedureAt<Path extends string> = Path extends `${infer R}.${infer P}`
  ? R extends RouterName
    ? P extends keyof RpcCatalogue[R]
      ? RpcCatalogue[R][P]
      : never
    : never
  : never;

export type InputOf<Path extends string> = ProcedureAt<Path> extends { input: infer I } ? I : never;
export type OutputOf<Path extends string> = ProcedureAt<Path> extends { output: infer O } ? O : never;
