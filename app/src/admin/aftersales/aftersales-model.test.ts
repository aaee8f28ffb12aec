import { describe, expect, it } from "vitest";
import { categoryChoices, listInput, orderAmount, reissueCount, statusLabel } from "./aftersales-model";

describe("after-sales list", () => {
  it("shows dollars for dollar orders and yuan otherwise", () => {
    expect(orderAmount({ paymentUsd: 12.5, price: 87.5 })).toBe("$12.5");
    expect(orderAmount({ paymentUsd: 0, price: 30 })).toBe("¥30");
  });

  it("names known statuses and shows others as they are", () => {
    const t = (key: string) => `<${key}>`;
    expect(statusLabel(3, t)).toBe("<aftersalesStatus3>");
    expect(statusLabel(7, t)).toBe("7");
  });

  it("sends the reissue count floored and clamped to 1..100", () => {
    for (const [typed, sent] of [
      [0, 1],
      ["abc", 1],
      [250, 100],
      ["", 1],
      [2.9, 2],
      ["3", 3],
      [300, 100],
    ] as const)
      expect(reissueCount(typed)).toBe(sent);
  });

  it("builds the two-level category picker sorted by label, and the list input without blanks", () => {
    const t = (key: string, v?: Record<string, string>) =>
      key === "aftersalesAllOf" ? `All ${v?.name}` : "All";
    const choices = categoryChoices(
      [
        { platform: "tg", labelEn: "Telegram", subcategories: [{ subcategory: "b", labelEn: "Zeta" }] },
        {
          platform: "gm",
          labelEn: "Gmail",
          subcategories: [
            { subcategory: "y", labelEn: "Old" },
            { subcategory: "x", labelEn: "New" },
          ],
        },
      ],
      "en",
      t,
    );
    expect(choices.map((c) => c.label)).toEqual(["All", "All Gmail", "New", "Old", "All Telegram", "Zeta"]);
    expect(listInput({ email: " a@b.co ", orderId: "", category: "gm/x" })).toEqual({
      email: "a@b.co",
      category: "gm",
      subcategory: "x",
    });
    expect(listInput({ email: "", orderId: "", category: "", refundDue: true })).toEqual({ refundDue: true });
    expect(listInput({ email: "", orderId: "", category: "", refundDue: false })).toEqual({});
  });
});
