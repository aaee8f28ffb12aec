// Inbound-mail rules as the console edits them, before "保存配置" stores them.

export type MailSource = "subject" | "text" | "html";

export interface Extraction {
  source: MailSource;
  regex: string;
  group: number;
}

export interface MailRule {
  id: string;
  name: string;
  enabled: boolean;
  match: { to: string; from: string; subject: string };
  parse: { orderNo: Extraction; kami: Extraction; extra: Record<string, Extraction> };
  supplierId: number | string | null;
  order: { update: boolean; setStatus: string };
  lark: { target: "order" | "system"; title: string; template: string };
}

export interface InboundMailConfig {
  secretSet: boolean;
  enabled: boolean;
  dryRun: boolean;
  webhookUrl: string;
  rules: MailRule[];
}

export const PLACEHOLDERS = [
  "{{orderNo}}",
  "{{kami}}",
  "{{orderId}}",
  "{{customerEmail}}",
  "{{productTitle}}",
];

/** A random UUID, or "r_" + the time in milliseconds where none can be made. */
export function newRuleId(now = Date.now()): string {
  try {
    return crypto.randomUUID();
  } catch {
    return `r_${now}`;
  }
}

export function newRule(name: string, id = newRuleId()): MailRule {
  return {
    id,
    name,
    enabled: true,
    match: { to: "", from: "", subject: "" },
    parse: {
      orderNo: { source: "subject", regex: "", group: 1 },
      kami: { source: "text", regex: "", group: 1 },
      extra: {},
    },
    supplierId: null,
    order: { update: false, setStatus: "delivered" },
    lark: { target: "order", title: "", template: "订单 {{orderNo}} 已完成\n卡密:{{kami}}" },
  };
}

/** The capture group as typed: 0 when it is not a number. */
export function groupNumber(typed: string): number {
  const n = Number.parseInt(typed, 10);
  return Number.isFinite(n) ? n : 0;
}

/** The rule's placeholders plus its extra fields' names. */
export function placeholdersOf(rule: MailRule): string[] {
  return [...PLACEHOLDERS, ...Object.keys(rule.parse.extra).map((name) => `{{${name}}}`)];
}
