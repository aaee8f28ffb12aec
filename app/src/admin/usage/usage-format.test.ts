// @vitest-environment node
import { describe, expect, it } from "vitest";
import {
  countryFlag,
  formatCost,
  formatTokens,
  groupLogs,
  hourInRange,
  monthWeeks,
  parseStepPrompt,
  percent,
  providerShares,
  sourceLabel,
  taskText,
} from "./usage-format";

describe("number formats", () => {
  it.each([
    [undefined, "—"],
    [999, "999"],
    [1500, "1.5k"],
    [2_500_000, "2.5M"],
    [3_200_000_000, "3.2B"],
  ])("%s tokens → %s", (tokens, shown) => expect(formatTokens(tokens)).toBe(shown));

  it.each([
    [0.004, "¥", "¥0.0040"],
    [1.2, "$", "$1.200"],
    [0.01, "USD", "$0.010"],
    [null, "¥", "—"],
  ])("cost %s %s → %s", (cost, currency, shown) => expect(formatCost(cost, currency)).toBe(shown));

  it("divides only when there is something to divide", () => {
    expect(percent(1, 3, 0)).toBe(33);
    expect(percent(5, 0, "—")).toBe("—");
  });
});

describe("labels", () => {
  it("names known sources in the console's language, shows unknown ones as they are", () => {
    expect(sourceLabel("skill_draft", "zh")).toBe("Skill 草稿");
    expect(sourceLabel("label_condense", "en")).toBe("Variant label condense");
    expect(sourceLabel("mystery", "zh")).toBe("mystery");
    expect(sourceLabel("", "en")).toBe("—");
  });

  it("draws flags from two letters only", () => {
    expect(countryFlag("cn")).toBe("🇨🇳");
    expect(countryFlag("XYZ")).toBe("");
    expect(countryFlag(null)).toBe("");
  });

  it("keeps every provider's segment at least 2 % wide", () => {
    expect(providerShares([990, 10, 0])).toEqual([
      { share: 99, width: 99 },
      { share: 1, width: 2 },
      { share: 0, width: 2 },
    ]);
  });
});

describe("the trend's hour buckets", () => {
  const jan3 = new Date(2027, 0, 3, 12, 0);
  it.each([
    ["12/31 22:00", "7d", true],
    ["12/31 22:00", "24h", false],
    ["01/03 09:00", "today", true],
    ["01/02 23:00", "today", false],
    ["12/01 10:00", "30d", false],
    ["12/05 13:00", "30d", true],
    ["garbage", "7d", false],
  ] as const)("%s in %s: %s", (bucket, range, kept) => expect(hourInRange(bucket, range, jan3)).toBe(kept));

  it("counts today in Shanghai, where the service buckets its hours", () => {
    const shanghaiMorning = new Date(Date.UTC(2027, 0, 3, 20, 0)); // 4 January, 04:00 in Shanghai
    expect(hourInRange("01/04 03:00", "today", shanghaiMorning)).toBe(true);
    expect(hourInRange("01/03 19:00", "today", shanghaiMorning)).toBe(false);
  });
});

it("lays a month out in weeks from Sunday", () => {
  const weeks = monthWeeks(2026, 12); // 1 December 2026 is a Tuesday
  expect(weeks[0]).toEqual([null, null, 1, 2, 3, 4, 5]);
  expect(weeks.at(-1)).toEqual([27, 28, 29, 30, 31, null, null]);
});

describe("the call log", () => {
  it("groups a run's logs, newest group first, spanning first to last", () => {
    const logs = [
      { id: 9, run_id: "r1", task: "a", created_at: 3000 },
      { id: 8, run_id: "", task: "alone", created_at: 2500 },
      { id: 7, run_id: "r1", task: "a", created_at: 2000 },
      { id: 10, run_id: "r2", task: "", created_at: 4000 },
      { id: 6, run_id: "r1", task: "a", created_at: 1000 },
    ];
    const groups = groupLogs(logs);
    expect(groups.map((g) => [g.key, g.logs.length])).toEqual([
      ["r2", 1],
      ["r1", 3],
      ["alone", 1],
    ]);
    expect([groups[1]!.first.created_at, groups[1]!.last.created_at]).toEqual([1000, 3000]);
  });

  it.each([
    [
      "<agent_state><user_request>find the cheapest offer</user_request></agent_state>",
      "find the cheapest offer",
    ],
    ["<x>ctx</x><human_instruction> translate this </human_instruction>", "translate this"],
    ["<system>rules</system>\nSummarise the order", "Summarise the order"],
    ["<a>\nplain first line\n<b>", "plain first line"],
    ["", "—"],
    ["x".repeat(80), "x".repeat(60)],
  ])("reads the task of %j", (task, shown) => expect(taskText(task)).toBe(shown));

  it("reads a step's state from the prompt it was sent; an unreadable one gives nothing", () => {
    const user = [
      "<agent_state><user_request>restock Netflix</user_request><step_info>Step 3 of 10</step_info></agent_state>",
      "<agent_history><step_1>Memory: old</step_1>",
      "<step_2>Evaluation of Previous Step: worked\nMemory: two offers seen\nNext Goal: pay\nAction Results: clicked</step_2>",
      "</agent_history>",
      `<browser_state>Current URL: https://market.example/offers/42?sort=price${"a".repeat(70)}\n</browser_state>`,
    ].join("\n");
    const detail = parseStepPrompt(
      JSON.stringify([
        { role: "system", content: "x" },
        { role: "user", content: user },
      ]),
    );
    expect(detail).toEqual({
      task: "restock Netflix",
      label: "Step 3 of 10",
      url: "market.example/offers/42",
      evaluation: "worked",
      memory: "two offers seen",
      nextGoal: "pay",
      action: "clicked",
    });
    expect(parseStepPrompt("not json")).toBeNull();
    expect(parseStepPrompt(JSON.stringify([{ role: "user", content: "" }]))).toBeNull();
  });
});
