import { describe, expect, it } from "vitest";
import type { ReconcileRow } from "../core/procedures";
import { csvCell, parseCsv, reconcileCsv, reconcileFileName } from "./reconcile-csv";

const row = (over: Partial<ReconcileRow>): ReconcileRow => ({
  id: 1,
  orderId: "2501010001",
  email: "a@b.co",
  productTitle: "Gmail",
  num: 1,
  paymentType: "balance",
  fulfillStatus: "delivered",
  sellUsd: 10,
  costUsd: 7,
  profitUsd: 3,
  accsPlatformOrder: "AM1",
  createdAt: "2025-01-01T00:00:00Z",
  ...over,
});

describe("reconciliation CSV", () => {
  it("quotes every cell, doubles inner quotes and neutralises formulas", () => {
    expect(csvCell('say "hi"')).toBe('"say ""hi"""');
    for (const dangerous of ["=1+1", "+1", "-2", "@SUM(A1)"])
      expect(csvCell(dangerous)).toBe(`"'${dangerous}"`);
    expect(csvCell(-2)).toBe('"-2"');
    expect(csvCell(null)).toBe('""');
  });

  it("writes a BOM, CR LF lines and raw numbers, and parses back to the same cells", () => {
    const text = reconcileCsv(
      [
        row({}),
        row({ productTitle: 'Pack, "Pro"\nline', costUsd: null, profitUsd: null, accsPlatformOrder: null }),
      ],
      {
        header: ["订单", "商品", "渠道", "状态", "售价", "成本", "利润", "AccsMarket", "时间"],
        time: () => "01/01 08:00",
      },
    );
    expect(text.startsWith('\uFEFF"订单",')).toBe(true);
    expect(text.split("\r\n")).toHaveLength(3); // the newline inside a cell stays in its quotes
    const parsed = parseCsv(text);
    expect(parsed).toHaveLength(3);
    expect(parsed[1]).toEqual([
      "2501010001",
      "Gmail",
      "balance",
      "delivered",
      "10",
      "7",
      "3",
      "AM1",
      "01/01 08:00",
    ]);
    expect(parsed[2]?.slice(1, 2)).toEqual(['Pack, "Pro"\nline']);
    expect(parsed[2]?.slice(5, 8)).toEqual(["", "", ""]);
  });

  it("names the file by today's date in UTC", () => {
    expect(reconcileFileName(new Date("2025-03-09T23:30:00-02:00"))).toBe("reconcile-2025-03-10.csv");
  });
});
