import { describe, expect, it } from "vitest";
import {
  changeVsYesterday,
  countryFlag,
  firstOf,
  segments,
  shanghaiToday,
  signedPercent,
  trendSeries,
  wholeShare,
  yuan,
} from "./sales-model";

describe("sales dashboard figures", () => {
  it("plots every day of the range, zeros where nothing sold", () => {
    const points = trendSeries(7, [{ date: "2025-03-07", cny: 50, orders: 2 }], new Date(2025, 2, 10, 9));
    expect(points).toHaveLength(7);
    expect(points[0]?.date).toBe("2025-03-04");
    expect(points[6]?.label).toBe("03-10");
    expect(points.map((p) => p.cny)).toEqual([0, 0, 0, 50, 0, 0, 0]);
    expect(points.filter((p) => p.cny === 0)).toHaveLength(6);
  });

  it("compares today with yesterday", () => {
    expect(changeVsYesterday(50, 0, 1)).toEqual({ percent: 100 });
    expect(changeVsYesterday(0, 0, 0)).toEqual({ orders: 0 });
    expect(changeVsYesterday(150, 100, 3)).toEqual({ percent: 50 });
    expect(changeVsYesterday(40, 120, 1)).toEqual({ percent: -67 });
    expect(signedPercent(100)).toBe("+100%");
    expect(signedPercent(-67)).toBe("-67%");
  });

  it("draws flags from two letters only", () => {
    expect(countryFlag("cn")).toBe("🇨🇳");
    expect(countryFlag("unknown")).toBe("🌐");
    expect(countryFlag("C1")).toBe("🌐");
  });

  it("keeps every bar segment at least 1.5 % wide and the shares exact", () => {
    const bar = segments([1000, 1]);
    expect(bar[1]?.width).toBe(1.5);
    expect((bar[0]?.width ?? 0) + (bar[1]?.width ?? 0)).toBeCloseTo(100);
    expect(bar[1]?.share).toBeCloseTo(0.0999, 3);
    expect(bar[0]?.colour).toBe("#0f6f4d");
  });

  it("shows the first few and counts the rest", () => {
    expect(firstOf([1, 2, 3, 4, 5, 6, 7, 8], 6)).toEqual({ shown: [1, 2, 3, 4, 5, 6], more: 2 });
    expect(firstOf(["a", "b", "c", "d", "e", "f", "g"], 5).more).toBe(2);
    expect(wholeShare(1, 3)).toBe("33%");
    expect(yuan(12345.6)).toBe("¥12,346");
  });
});

it("counts days in Shanghai: 16:30 UTC is already the next day there", () => {
  const today = shanghaiToday(new Date(Date.UTC(2026, 11, 15, 16, 30)));
  expect([today.getFullYear(), today.getMonth() + 1, today.getDate()]).toEqual([2026, 12, 16]);
});
