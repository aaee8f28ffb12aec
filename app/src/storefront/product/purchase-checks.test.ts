import { describe, expect, it } from "vitest";
import type { ProductType, ProductVariant } from "../../core/rpc";
import { checkBaseOrder, checkLegacyOrder, checkSupplierOrder, type BaseOrderEntry } from "./purchase-checks";

const variant: ProductVariant = { externalId: "v1", stock: 10, maxOrderableQty: 4, sourcingMode: "direct" };
const type: ProductType = {
  subcategory: "t",
  sellPrice: 1,
  stock: 10,
  minOrderQty: 3,
  orderStep: 2,
  variants: [variant],
};

const base = (fields: Partial<BaseOrderEntry>) =>
  checkBaseOrder({
    method: "crypto",
    type,
    variant,
    quantity: "3",
    email: "a@b.co",
    loggedIn: false,
    ...fields,
  });
const refusedWith = (key: string) => ({ outcome: "refused", message: expect.objectContaining({ key }) });

describe("base form checks", () => {
  it("runs the WeChat Pay and crypto checks in order, one message at a time", () => {
    const unavailable = { ...variant, maxOrderableQty: 0 };
    // Each row breaks everything from its check on; only the first broken check speaks.
    expect(base({ variant: undefined, email: "", quantity: "4" })).toEqual(refusedWith("errorSelectVariant"));
    expect(base({ email: "bad", variant: unavailable, quantity: "4" })).toEqual(
      refusedWith("errorInvalidEmail"),
    );
    expect(base({ variant: unavailable, quantity: "4" })).toEqual(refusedWith("errorSupplierUnavailable"));
    expect(base({ method: "wechat", quantity: "4" })).toEqual({
      outcome: "refused",
      message: { key: "errorMinOrder", values: { min: 3, step: 2 } },
    });
    expect(base({ quantity: "5" })).toEqual(refusedWith("errorOutOfStock"));
    expect(base({ quantity: "3" })).toEqual({ outcome: "accepted", quantity: 3 });
  });

  it("uses the account e-mail of a logged-in customer", () => {
    expect(base({ email: "", loggedIn: true })).toEqual({ outcome: "accepted", quantity: 3 });
  });

  it("limits balance orders by the stock, not by what can be ordered now", () => {
    expect(base({ method: "balance", email: "", quantity: "9" })).toEqual({
      outcome: "accepted",
      quantity: 9,
    });
    expect(base({ method: "balance", quantity: "11" })).toEqual(refusedWith("errorOutOfStock"));
    expect(base({ method: "balance", quantity: "" })).toEqual(refusedWith("errorMinOrder"));
  });

  it("asks for a plain valid quantity when the type is sold one by one", () => {
    const single = { ...type, minOrderQty: 1, orderStep: 1 };
    expect(base({ type: single, quantity: "0" })).toEqual({
      outcome: "refused",
      message: { key: "errorInvalidQuantity" },
    });
  });

  it("leaves Alipay to placement before any check", () => {
    expect(base({ method: "alipay", variant: undefined })).toEqual({ outcome: "comingSoon" });
  });
});

describe("legacy form checks", () => {
  const legacy = (quantity: string, stock: number) =>
    checkLegacyOrder({ method: "wechat", quantity, email: "a@b.co", loggedIn: false, stock });

  it.each([
    ["20", 20, { outcome: "accepted", quantity: 20 }],
    ["21", 21, refusedWith("errorInvalidQuantity")],
    ["21", 20, refusedWith("errorOutOfStock")],
    ["3", 2, refusedWith("errorOutOfStock")],
    ["0", 5, refusedWith("errorInvalidQuantity")],
    ["", 5, refusedWith("errorInvalidQuantity")],
    ["02", 5, refusedWith("errorInvalidQuantity")],
  ])("quantity %j with stock %i", (quantity, stock, expected) => {
    expect(legacy(quantity, stock)).toEqual(expected);
  });

  it("checks the e-mail before the payment method", () => {
    const entry = { method: "alipay" as const, quantity: "1", stock: 5 };
    expect(checkLegacyOrder({ ...entry, email: "", loggedIn: false })).toEqual(
      refusedWith("errorInvalidEmail"),
    );
    expect(checkLegacyOrder({ ...entry, email: "", loggedIn: true })).toEqual({ outcome: "comingSoon" });
  });
});

describe("supplier form checks", () => {
  const supplier = (quantity: string, fields: { method?: "crypto" | "wechat"; email?: string } = {}) =>
    checkSupplierOrder({
      method: "crypto",
      email: "a@b.co",
      loggedIn: false,
      totalStock: 5,
      quantity,
      ...fields,
    });

  it("reads the quantity from its leading digits and keeps it within the stock", () => {
    expect(supplier("5x")).toEqual({ outcome: "accepted", quantity: 5 });
    expect(supplier("6")).toEqual(refusedWith("errorOutOfStock"));
    expect(supplier("0")).toEqual(refusedWith("errorOutOfStock"));
    expect(supplier("")).toEqual(refusedWith("errorOutOfStock"));
  });

  it("stops at fiat methods and then at the e-mail", () => {
    expect(supplier("", { method: "wechat", email: "" })).toEqual({ outcome: "comingSoon" });
    expect(supplier("", { email: "x" })).toEqual(refusedWith("errorInvalidEmail"));
  });
});
