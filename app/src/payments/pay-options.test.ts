import { describe, expect, it } from "vitest";
import type { PayOption } from "../core/rpc/procedures";
import { belowEveryMinimum, cryptoBlocked, familyOf, groupPayOptions, minimumText } from "./pay-options";

const option = (value: string, network?: string, minUsd = 5): PayOption => ({
  value,
  label: value.toUpperCase(),
  network,
  icon: "•",
  minUsd,
});

describe("currency families", () => {
  it.each([
    ["usdttrc20", "TRC20", "tron"],
    ["usdt", " Tron ", "tron"],
    ["usdc", "BEP20", "bsc"],
    ["pol", "pol", "polygon"],
    // A network name that is not a family name falls back to the currency code.
    ["usdttrc20", "TRC20 · Tron", "tron"],
    ["usdterc20", undefined, "ethereum"],
    ["usdtbsc", undefined, "bsc"],
    ["usdtmatic", undefined, "polygon"],
    ["sol", undefined, "solana"],
    ["ltc", undefined, "litecoin"],
    ["btc", undefined, "bitcoin"],
    ["eth", undefined, "ethereum"],
  ])("%s on %s belongs to %s", (value, network, family) => {
    expect(familyOf(option(value, network)).key).toBe(family);
  });

  it("puts unknown currencies into a family of their own, headed by its key in capitals, last", () => {
    expect(familyOf(option("xmr", "monero"))).toEqual({ key: "monero", heading: "MONERO", order: 90 });
    expect(familyOf(option("xmr"))).toEqual({ key: "xmr", heading: "XMR", order: 90 });
  });

  it("groups in family order, keeping the list's order within a group and among equal orders", () => {
    const groups = groupPayOptions([
      option("xmr"),
      option("btc"),
      option("usdterc20"),
      option("usdttrc20"),
      option("trx", "TRX"),
      option("kas"),
      option("eth"),
    ]);
    expect(groups.map((group) => [group.heading, group.options.map((o) => o.value)])).toEqual([
      ["Tron · TRC20", ["usdttrc20", "trx"]],
      ["Ethereum · ERC20", ["usdterc20", "eth"]],
      ["Bitcoin", ["btc"]],
      ["XMR", ["xmr"]],
      ["KAS", ["kas"]],
    ]);
  });
});

describe("minimums", () => {
  it("shows minimums rounded up to whole dollars", () => {
    expect(minimumText({ minUsd: 10.5 })).toBe("≥$11");
    expect(minimumText({ minUsd: 12 })).toBe("≥$12");
  });

  it("blocks crypto for a total below every minimum, and for a currency that is not offered", () => {
    const options = [option("a", undefined, 11), option("b", undefined, 12), option("c", undefined, 13)];
    expect(belowEveryMinimum(options, 10)).toBe(true);
    expect(cryptoBlocked(options, "a", 10)).toBe(true);
    expect(belowEveryMinimum(options, 11)).toBe(false);
    expect(cryptoBlocked(options, "a", 11)).toBe(false);
    expect(cryptoBlocked(options, "usdttrc20", 100)).toBe(true);
    expect(belowEveryMinimum([], 0)).toBe(false);
  });
});
