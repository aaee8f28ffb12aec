import { describe, expect, it } from "vitest";
import { markdownImages, repairBold, translate, translateToEnglishWithImages } from "./translation";

function replies(...answers: [number, unknown][]) {
  const sent: { path: string; body: unknown }[] = [];
  const fetchImpl = (async (input: RequestInfo | URL, init?: RequestInit) => {
    sent.push({ path: new URL(String(input)).pathname, body: JSON.parse(String(init?.body)) });
    const [status, body] = answers.shift() ?? [500, {}];
    return new Response(JSON.stringify(body), { status });
  }) as typeof fetch;
  return { fetchImpl, sent };
}

describe("translation", () => {
  it("repairs bold markers broken by translation, every one of them", () => {
    expect(repairBold("a * *bold * * b")).toBe("a **bold** b");
    expect(repairBold("* *a * * and * * b* *")).toBe("**a** and **b**");
  });

  it("retries twice, 600 then 1200 ms apart, and raises the last failure", async () => {
    const { fetchImpl } = replies([500, {}], [502, { error: "quota" }], [503, {}]);
    const waits: number[] = [];
    await expect(
      translate("你好", "en", fetchImpl, { wait: async (ms) => void waits.push(ms) }),
    ).rejects.toThrow("Translate failed (503)");
    expect(waits).toEqual([600, 1200]);
  });

  it("swaps translated pictures and stops at the first 'disabled'", async () => {
    const text = "![a](http://x/1.png) ![b](http://x/2.png) ![c](http://x/1.png)";
    expect(markdownImages(text)).toEqual(["http://x/1.png", "http://x/2.png"]);
    const { fetchImpl, sent } = replies(
      [200, { translated: text }],
      [200, { changed: true, url: "http://x/1-en.png" }],
      [400, { code: "disabled" }],
    );
    expect(await translateToEnglishWithImages("原文", fetchImpl)).toBe(
      "![a](http://x/1-en.png) ![b](http://x/2.png) ![c](http://x/1-en.png)",
    );
    expect(sent.map((s) => s.path)).toEqual([
      "/api/admin/translate",
      "/api/admin/translate-image",
      "/api/admin/translate-image",
    ]);
  });
});
