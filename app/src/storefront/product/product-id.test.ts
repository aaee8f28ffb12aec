import { describe, expect, it } from "vitest";
import { parseProductId } from "./product-id";

describe("parseProductId", () => {
  it.each([
    ["12", { source: "domestic", id: 12, routeId: "12" }],
    ["d-12", { source: "domestic", id: 12, routeId: "d-12" }],
    ["a-12", { source: "accs", id: 12, routeId: "a-12" }],
    // After a prefix only the leading digits count.
    ["d-12x", { source: "domestic", id: 12, routeId: "d-12" }],
    ["0", { source: "domestic", id: 0, routeId: "0" }],
  ])("accepts %s", (raw, expected) => {
    expect(parseProductId(raw)).toEqual(expected);
  });

  it.each([
    "012",
    "12x",
    "x-12",
    "d-",
    "d-x1",
    "a--1",
    "-12",
    "+12",
    "1.5",
    " 12",
    "D-12",
    "",
    undefined,
    "99999999999999999999",
  ])("refuses %s", (raw) => {
    expect(parseProductId(raw)).toBeNull();
  });
});
