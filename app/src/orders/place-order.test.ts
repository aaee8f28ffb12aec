import { afterEach, describe, expect, it, vi } from "vitest";
import { AttemptKeys } from "../core/attempt-keys";
import type { JsonReply } from "../core/http";
import { stubFetch } from "../testing/fetch-stub";
import type { BaseOrderIntent, LegacyOrderIntent } from "./order-intent";
import {
  createOrderInput,
  dialogPriceYuan,
  paymentDetailsOf,
  placeBalanceOrder,
  readBalanceReply,
  readSupplierReply,
} from "./place-order";

const base: BaseOrderIntent = {
  form: "base",
  productId: 12,
  quantity: 3,
  email: "buyer@example.com",
  productType: "batch",
  variantExternalId: "v-7",
  logicalVariantId: null,
  sourcingMode: "pool",
  stock: 10,
  maxOrderableQty: 10,
  unitPrice: 1.15,
  rate: 7.2,
  locale: "en",
};

const legacy: LegacyOrderIntent = {
  form: "legacy",
  productId: 5,
  quantity: 3,
  email: "buyer@example.com",
  stock: 20,
  unitPrice: 9.9,
  locale: "zh",
};

describe("orders.create input", () => {
  it("sends WeChat orders as 微信 without a currency and leaves out a missing logical variant", () => {
    expect(createOrderInput(base, "wechat", "usdttrc20")).toEqual({
      product_id: 12,
      num: 3,
      email: "buyer@example.com",
      payment: "微信",
      subcategory: "batch",
      variantExternalId: "v-7",
      locale: "en",
    });
  });

  it("sends crypto orders with the chosen currency and the logical variant", () => {
    expect(createOrderInput({ ...base, logicalVariantId: 0 }, "crypto", "usdterc20")).toMatchObject({
      payment: "crypto",
      payCurrency: "usdterc20",
      logicalVariantId: 0,
    });
  });

  it("sends legacy orders with the product, quantity, e-mail and locale only", () => {
    expect(createOrderInput(legacy, "wechat", "usdttrc20")).toEqual({
      product_id: 5,
      num: 3,
      email: "buyer@example.com",
      payment: "微信",
      locale: "zh",
    });
  });
});

describe("payment details", () => {
  it("prices the dialog in yuan: the rounded dollar total at the rate, or the legacy unit price × quantity", () => {
    // 1.15 × 3 = 3.45 dollars; × 7.2 = 24.84 yuan.
    expect(dialogPriceYuan(base)).toBe(24.84);
    expect(dialogPriceYuan(legacy)).toBe(29.7);
  });

  it("reads a WeChat answer, a crypto answer with defaults, and an answer with neither", () => {
    expect(
      paymentDetailsOf({ order_id: "1", qrcode_url: "/qr/1.png", pay_url: "weixin://wxpay/1" }, "x"),
    ).toEqual({
      qrCodeUrl: "/qr/1.png",
      payUrl: "weixin://wxpay/1",
      cryptoInfo: null,
    });
    expect(paymentDetailsOf({ order_id: "1", pay_address: "TAddr" }, "usdttrc20").cryptoInfo).toEqual({
      amount: 0,
      address: "TAddr",
      currency: "usdttrc20",
      network: undefined,
      memo: undefined,
      remainingSeconds: 1200,
    });
    expect(paymentDetailsOf({ order_id: "1" }, "x")).toEqual({
      qrCodeUrl: "",
      payUrl: null,
      cryptoInfo: null,
    });
  });
});

const reply = (status: number, body: Record<string, unknown> | null): JsonReply => ({
  ok: status >= 200 && status < 300,
  status,
  body,
});

describe("balance order answers", () => {
  it.each<[string, JsonReply, unknown]>([
    [
      "placed",
      reply(200, { order_id: "B1", processing: true }),
      { kind: "placed", orderId: "B1", processing: true },
    ],
    ["placed and paid", reply(200, { order_id: "B1" }), { kind: "placed", orderId: "B1", processing: false }],
    ["placed without a number", reply(200, {}), { kind: "failed", message: null }],
    [
      "insufficient",
      reply(402, { code: "insufficient_balance", error: "x" }),
      { kind: "insufficientBalance" },
    ],
    ["unauthorized", reply(401, { code: "unauthorized" }), { kind: "unauthorized" }],
    [
      "other error",
      reply(409, { code: "sold_out", error: "Sold out" }),
      { kind: "failed", message: "Sold out" },
    ],
    ["empty error", reply(500, { error: "" }), { kind: "failed", message: null }],
    ["no JSON", reply(502, null), { kind: "failed", message: null }],
  ])("%s", (_, answer, expected) => {
    expect(readBalanceReply(answer)).toEqual(expected);
  });
});

describe("supplier order answers", () => {
  it.each<[string, JsonReply, unknown]>([
    [
      "created",
      reply(200, { paymentUrl: "https://pay.example/abc", orderId: 77 }),
      { kind: "created", order: { orderId: "77", paymentUrl: "https://pay.example/abc" } },
    ],
    ["error", reply(400, { error: "E", message: "M" }), { kind: "refused", message: "E" }],
    ["message only", reply(400, { message: "T" }), { kind: "refused", message: "T" }],
    ["nothing to say", reply(500, {}), { kind: "refused", message: null }],
    ["no JSON", reply(200, null), { kind: "networkError" }],
    // The buyer would be sent there: only web pages are accepted.
    [
      "script address",
      reply(200, { paymentUrl: "javascript:alert(1)", orderId: 1 }),
      { kind: "refused", message: null },
    ],
  ])("%s", (_, answer, expected) => {
    expect(readSupplierReply(answer)).toEqual(expected);
  });
});

describe("balance purchase retries", () => {
  afterEach(() => vi.unstubAllGlobals());

  it("sends the same Idempotency-Key again after a request that got no answer, a new one after an answer", async () => {
    let down = true;
    const { requests } = stubFetch(() => {
      if (down) return Promise.reject(new TypeError("Load failed"));
      return new Response(JSON.stringify({ order_id: "B1", processing: false }), { status: 200 });
    });
    const keys = new AttemptKeys();
    expect(await placeBalanceOrder(base, "token-1", keys)).toEqual({ kind: "failed", message: null });
    down = false;
    // Logged in again meanwhile: still the same purchase.
    expect(await placeBalanceOrder(base, "token-2", keys)).toMatchObject({ kind: "placed", orderId: "B1" });
    await placeBalanceOrder(base, "token-2", keys);
    const sent = requests.map((request) => new Headers(request.init?.headers).get("Idempotency-Key"));
    expect(sent[0]).toMatch(/^[0-9a-f]{32}$/);
    expect(sent[1]).toBe(sent[0]);
    expect(sent[2]).not.toBe(sent[0]);
  });
});
