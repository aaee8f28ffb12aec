// @vitest-environment node
import { describe, expect, it } from "vitest";
import {
  chosenProvider,
  effectKind,
  hexToRgb,
  HOLIDAYS,
  holidayLines,
  proposeEffectId,
  rgbToHex,
  windThreshold,
} from "./pet-model";

const providers = [
  { name: "MiniMax", enabled: true, hasModel: true },
  { name: "DeepSeek", enabled: true, hasModel: true },
  { name: "Claude", enabled: false, hasModel: true },
  { name: "Kimi", enabled: true, hasModel: false },
];

describe("the pet panel's rules", () => {
  it.each([
    ["", ""],
    ["minimax", "MiniMax"],
    ["mini", "MiniMax"],
    ["deepseek-chat", "DeepSeek"],
    ["claude", ""],
    ["kimi", ""],
    ["gpt", ""],
  ])("shows keyword %j as %j", (keyword, shown) => {
    expect(chosenProvider(keyword, providers)).toBe(shown);
  });

  it("proposes a free id for a clone", () => {
    expect(proposeEffectId("my fx!", [])).toBe("myfx");
    expect(proposeEffectId("my fx!", ["myfx", "myfx_2"])).toBe("myfx_3");
    expect(proposeEffectId("！？", [])).toBe("fx_custom");
    expect(proposeEffectId("a".repeat(50), [])).toHaveLength(35);
    expect(proposeEffectId("fireworks", ["fireworks"])).toBe("fireworks_2");
  });

  it("tells built-in, modified and custom effects apart", () => {
    const stored = [{ id: "snow", name: { zh: "", en: "" }, layers: [] }];
    expect(effectKind("fireworks", stored)).toBe("builtin");
    expect(effectKind("snow", stored)).toBe("modified");
    expect(effectKind("mine", stored)).toBe("custom");
  });

  it("keeps the first 12 non-empty holiday lines, trimmed", () => {
    const text = Array.from({ length: 15 }, (_, i) => `  line ${i + 1} `).join("\n\n");
    const lines = holidayLines(text);
    expect(lines).toHaveLength(12);
    expect(lines[0]).toBe("line 1");
    expect(lines[11]).toBe("line 12");
  });

  it.each([
    ["4", null],
    ["5", 5],
    ["200", 200],
    ["201", null],
    [" 35 ", 35],
    ["3.5", null],
    ["", null],
  ])("reads wind threshold %j as %j", (text, value) => {
    expect(windThreshold(text)).toBe(value);
  });

  it("edits colours as #rrggbb, an unreadable entry being white", () => {
    expect(rgbToHex([1, 0.25, 0.3])).toBe("#ff404d");
    expect(hexToRgb("#ff8000")).toEqual([1, 0.502, 0]);
    expect(hexToRgb("red")).toEqual([1, 1, 1]);
  });

  it("knows the sixteen holidays", () => {
    expect(HOLIDAYS).toHaveLength(16);
    expect(HOLIDAYS.every((h) => h.lines.zh.length === 3 && h.lines.en.length === 3)).toBe(true);
  });
});
