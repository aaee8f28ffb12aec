// @vitest-environment node
import { describe, expect, it } from "vitest";
import {
  buildCards,
  byPriority,
  groupOfKey,
  moveProvider,
  parsePool,
  planSave,
  presetBaseUrl,
  presetName,
  PROVIDER_PRESETS,
  proxyNumbersValid,
  thinkingIgnored,
} from "./settings-model";

describe("the card a setting belongs to", () => {
  it.each([
    ["accs_low_balance_usd", "accs_health"],
    ["accs_foo", "accs_sync"],
    ["llm:summary", "support"],
    ["  audit_mode ", "general"],
    ["rave_pet_enabled", "feature_flags"],
    ["nobody_knows", "other"],
  ])("%s → %s", (key, group) => expect(groupOfKey(key)).toBe(group));
});

describe("the editor's cards", () => {
  const rows = ["a", "b", "resend_key", "zz", "mystery"].map((key) => ({ key, value: key }));

  it("follows the saved layout, skipping keys that are gone or placed already", () => {
    const cards = buildCards(rows, [
      { group: "email", keys: ["b", "gone", "a"] },
      { group: "custom", keys: ["a", "zz"] },
    ]);
    expect(cards.map((card) => [card.group, card.rows.map((row) => row.key)])).toEqual([
      ["email", ["b", "a", "resend_key"]],
      ["custom", ["zz"]],
      ["other", ["mystery"]],
    ]);
  });

  it("orders cards outside the layout by the fixed groups, unknown names last", () => {
    const cards = buildCards(
      [
        { key: "x", value: "" },
        { key: "proxy_pool", value: "" },
        { key: "admin_email", value: "" },
      ],
      [
        { group: "zeta", keys: [] },
        { group: "alpha", keys: [] },
      ],
    );
    expect(cards.map((card) => card.group)).toEqual(["zeta", "alpha", "general", "proxy", "other"]);
  });
});

describe("saving the editor", () => {
  const stored = (key: string, value: string) => ({ key, value, storedKey: key, storedValue: value });

  it("renames by setting the new key and then deleting the old one; unchanged rows are not sent", () => {
    const plan = planSave([
      {
        group: "general",
        rows: [{ ...stored("a", "1"), key: "b" }, stored("c", "3"), { key: " d ", value: "4" }],
      },
      { group: "empty", rows: [] },
    ]);
    expect(plan).toEqual({
      ok: true,
      sets: [
        { key: "b", value: "1" },
        { key: "d", value: "4" },
      ],
      deletes: ["a"],
      layout: [{ group: "general", keys: ["b", "c", "d"] }],
    });
  });

  it.each([
    [
      [
        { key: "b", value: "" },
        { key: "b ", value: "" },
      ],
      { ok: false, error: "duplicate", key: "b" },
    ],
    [[{ key: "  ", value: "x" }], { ok: false, error: "blank" }],
  ])("stops before sending anything: %j", (edited, outcome) => {
    expect(planSave([{ group: "general", rows: edited }])).toEqual(outcome);
  });
});

describe("the proxy form", () => {
  it("splits the pool at lines and commas", () => {
    expect(parsePool(" http://a:1 ,\n\nsocks5://u:p@b:2\n,")).toEqual(["http://a:1", "socks5://u:p@b:2"]);
  });

  it.each([
    [{ cooldownMs: "600000", maxFailures: "1", cf1106MaxRetries: "-1" }, true],
    [{ cooldownMs: "600000", maxFailures: "51", cf1106MaxRetries: "5" }, false],
    [{ cooldownMs: "-1", maxFailures: "3", cf1106MaxRetries: "5" }, false],
    [{ cooldownMs: "0", maxFailures: "3", cf1106MaxRetries: "-2" }, false],
    [{ cooldownMs: "", maxFailures: "3", cf1106MaxRetries: "5" }, false],
  ])("%j valid: %s", (numbers, valid) => expect(proxyNumbersValid(numbers)).toBe(valid));
});

describe("providers", () => {
  it("drags the fourth onto the first: it becomes 1 and the others shift", () => {
    const ordered = byPriority([
      { id: 4, priority: 9 },
      { id: 1, priority: 0 },
      { id: 3, priority: 5 },
      { id: 2, priority: 0 },
    ]);
    expect(ordered.map((p) => p.id)).toEqual([1, 2, 3, 4]);
    expect(moveProvider(ordered, 3, 0)).toEqual([
      { id: 4, priority: 1 },
      { id: 1, priority: 2 },
      { id: 2, priority: 3 },
      { id: 3, priority: 4 },
    ]);
  });

  it("fills presets by format", () => {
    const [deepseek, , , xiaomiTp, anthropic] = PROVIDER_PRESETS;
    expect(presetName(xiaomiTp!)).toBe("Xiaomi-tp");
    expect(presetBaseUrl(deepseek!, "anthropic")).toBe("https://api.deepseek.com/anthropic");
    expect(presetBaseUrl(deepseek!, "openai")).toBe("https://api.deepseek.com/v1");
    expect(presetBaseUrl(anthropic!, "anthropic")).toBe("https://api.anthropic.com");
  });

  it("warns only when a named provider cannot take the thinking switch", () => {
    const providers = [
      { name: "DeepSeek", thinkable: false },
      { name: "Claude", thinkable: true },
    ];
    expect(thinkingIgnored("on", "DeepSeek", providers)).toBe(true);
    expect(thinkingIgnored("on", "", providers)).toBe(false);
    expect(thinkingIgnored("on", "Claude", providers)).toBe(false);
    expect(thinkingIgnored("off", "DeepSeek", providers)).toBe(false);
  });
});
