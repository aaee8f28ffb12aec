import { describe, expect, it } from "vitest";
import {
  displayStatusOf,
  emailOrdersPath,
  orderDetailPath,
  orderTitle,
  orderTotalText,
  type DeliveryState,
} from "./order-record";

const state = (overrides: Partial<DeliveryState>): DeliveryState => ({
  status: 1,
  credentials: "",
  fulfillStatus: null,
  ...overrides,
});

describe("DisplayStatus", () => {
  it.each<[string, Partial<DeliveryState>, string]>([
    [
      "credentials win over a failed fulfilment",
      { credentials: "user:pass", fulfillStatus: "failed" },
      "completed",
    ],
    ["credentials of an unpaid order", { status: 0, credentials: "user:pass" }, "completed"],
    ["processing", { fulfillStatus: "processing" }, "processing"],
    ["'[]' is no credentials", { credentials: "[]", fulfillStatus: "processing" }, "processing"],
    ["blank is no credentials", { credentials: "  \n ", fulfillStatus: "failed" }, "failed"],
    ["refunded", { fulfillStatus: "refunded" }, "refunded"],
    ["paid without supplier", { status: 1 }, "completed"],
    ["paid and delivered without credentials text", { fulfillStatus: "delivered" }, "completed"],
    ["unpaid", { status: 0 }, "pending"],
    ["timed out", { status: 2 }, "pending"],
  ])("%s", (_, overrides, expected) => {
    expect(displayStatusOf(state(overrides))).toBe(expected);
  });
});

describe("order texts", () => {
  it("totals dollar orders from the dollars paid and yuan orders from price × quantity", () => {
    expect(orderTotalText({ paymentUsd: 12.5, price: 3, quantity: 2 })).toBe("$12.50");
    expect(orderTotalText({ paymentUsd: 0, price: 9.9, quantity: 3 })).toBe("¥29.70");
  });

  it("titles in Chinese for zh and in English elsewhere, each falling back to the other", () => {
    const both = { title: "电报账号", title_en: "Telegram account" };
    expect(orderTitle("zh", both)).toBe("电报账号");
    expect(orderTitle("ja", both)).toBe("Telegram account");
    expect(orderTitle("zh", { title: "", title_en: "Telegram" })).toBe("Telegram");
    expect(orderTitle("en", { title: "电报", title_en: "" })).toBe("电报");
  });

  it("percent-encodes detail links, so an e-mail with '+' arrives unchanged", () => {
    expect(emailOrdersPath("a+b@x.io")).toBe("/orders/detail?email=a%2Bb%40x.io");
    expect(new URLSearchParams(emailOrdersPath("a+b@x.io").split("?")[1]).get("email")).toBe("a+b@x.io");
    expect(orderDetailPath("A 1&2")).toBe("/orders/detail?order_id=A%201%262");
  });
});
