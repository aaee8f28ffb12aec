import { describe, expect, it } from "vitest";
import { formatForMethod, legacyTotal, orderTotal, supplierPriceRange } from "./prices";

describe("prices", () => {
  it("shows dollars for balance and crypto and yuan at the rate for fiat methods", () => {
    expect(formatForMethod(1.5, "balance", 7.2)).toBe("$1.50");
    expect(formatForMethod(1.5, "crypto", 7.2)).toBe("$1.50");
    expect(formatForMethod(1.5, "wechat", 7.2)).toBe("¥10.80");
    expect(formatForMethod(0.333, "alipay", 7)).toBe("¥2.33");
  });

  it("rounds totals to cents", () => {
    expect(orderTotal(0.1, 3)).toBe(0.3);
    expect(orderTotal(1.235, 3)).toBe(3.71);
  });

  it("prices supplier items in yuan in zh and in dollars elsewhere, as a range when there is one", () => {
    expect(supplierPriceRange({ minPrice: 1, maxPrice: 2 }, "zh", 6.7)).toBe("¥6.70 ~ ¥13.40");
    expect(supplierPriceRange({ minPrice: 1, maxPrice: 1 }, "en", 6.7)).toBe("$1.00");
  });

  it("does not pad the legacy total and counts at least one unit", () => {
    expect(legacyTotal(12.5, 3)).toBe("¥37.5");
    expect(legacyTotal(10, null)).toBe("¥10");
    expect(legacyTotal(9.99, 0)).toBe("¥9.99");
  });
});
