import { describe, expect, it } from "vitest";
import { groupNumber, newRule, newRuleId, placeholdersOf } from "./resend-rules";

describe("inbound-mail rules", () => {
  it("starts a rule with the defaults", () => {
    const rule = newRule("新规则", "id-1");
    expect(rule).toMatchObject({
      id: "id-1",
      name: "新规则",
      enabled: true,
      parse: { orderNo: { source: "subject" }, kami: { source: "text" }, extra: {} },
      order: { update: false, setStatus: "delivered" },
      lark: { target: "order", template: "订单 {{orderNo}} 已完成\n卡密:{{kami}}" },
    });
    expect(Object.values(rule.match).every((v) => v === "")).toBe(true);
  });

  it("reads the group as a number, 0 when it is none, and lists extra placeholders", () => {
    expect(groupNumber("2")).toBe(2);
    expect(groupNumber("x")).toBe(0);
    const rule = newRule("r", "id");
    rule.parse.extra.code = { source: "text", regex: "c(\\d+)", group: 1 };
    expect(placeholdersOf(rule)).toContain("{{code}}");
    expect(newRuleId(5)).toMatch(/^([0-9a-f-]{36}|r_5)$/);
  });
});
