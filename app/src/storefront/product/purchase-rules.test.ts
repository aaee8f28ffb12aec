import { describe, expect, it } from "vitest";
import type { ProductVariant } from "../../core/rpc";
import {
  clampVariantPage,
  effectiveQuantity,
  isBatchRule,
  isSupplierUnavailable,
  isValidQuantity,
  quantityRuleOf,
  submitLabelOf,
  variantsOnPage,
} from "./purchase-rules";

const variant = (fields: Partial<ProductVariant>): ProductVariant => ({
  externalId: 1,
  stock: 5,
  sourcingMode: "pool",
  ...fields,
});

describe("quantity rule", () => {
  const batch = quantityRuleOf({ minOrderQty: 3, orderStep: 2 });

  it("accepts the minimum and whole steps above it, nothing else", () => {
    expect(["3", "5", "7", "101"].map((q) => isValidQuantity(q, batch))).toEqual([true, true, true, true]);
    expect(["4", "1", "", "03", "-3", "3.0", "5 ", "abc"].map((q) => isValidQuantity(q, batch))).toEqual(
      Array(8).fill(false),
    );
  });

  it("prices an empty or too small entry at the minimum", () => {
    expect(effectiveQuantity("", batch)).toBe(3);
    expect(effectiveQuantity("1", batch)).toBe(3);
    expect(effectiveQuantity("9", batch)).toBe(9);
  });

  it("defaults to one by one and applies the batch rule only above that", () => {
    const plain = quantityRuleOf({});
    expect(plain).toEqual({ min: 1, step: 1 });
    expect(isBatchRule(plain)).toBe(false);
    expect(isBatchRule(quantityRuleOf({ minOrderQty: 1, orderStep: 5 }))).toBe(true);
    expect(isValidQuantity("0", plain)).toBe(false);
  });
});

describe("variants", () => {
  it("flags a direct-sourced variant with stock that cannot be ordered now", () => {
    const unavailable = variant({ sourcingMode: "direct", stock: 5, maxOrderableQty: 0 });
    expect(isSupplierUnavailable(unavailable)).toBe(true);
    expect(submitLabelOf(unavailable)).toBe("supplierUnavailable");
    expect(isSupplierUnavailable(variant({ sourcingMode: "pool", maxOrderableQty: 0 }))).toBe(false);
    expect(isSupplierUnavailable(variant({ sourcingMode: "direct" }))).toBe(false);
    expect(submitLabelOf(variant({ stock: 0, sourcingMode: "direct", maxOrderableQty: 0 }))).toBe("soldOut");
    expect(submitLabelOf(variant({}))).toBe("submit");
  });

  it("pages five at a time and keeps the page within the pages", () => {
    const eleven = Array.from({ length: 11 }, (_, i) => variant({ externalId: i }));
    expect(variantsOnPage(eleven, 2).map((v) => v.externalId)).toEqual([10]);
    expect(clampVariantPage(7, 11)).toBe(2);
    expect(clampVariantPage(3, 4)).toBe(0);
    expect(clampVariantPage(-1, 0)).toBe(0);
  });
});
