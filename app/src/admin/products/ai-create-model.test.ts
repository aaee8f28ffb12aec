import { describe, expect, it } from "vitest";
import {
  createInput,
  draftPrices,
  mergeDrafted,
  newDraft,
  nextUncreated,
  preselect,
  readCandidate,
  type Candidate,
} from "./ai-create-model";
import { eventBody, followStream } from "../core/event-stream";

const candidate = (idx: number, confidence: string, existing?: string): Candidate =>
  readCandidate(
    {
      idx,
      category: "discord",
      subcategory: `sub-${idx}`,
      labelZh: `Discord ${idx}`,
      confidence,
      suppliers: [
        { id: 3, name: "AccsMarket", code: "accsmarket" },
        { id: 4, name: "BuyAccs", code: "buyaccs" },
      ],
      existingProduct: existing ? { title: existing } : null,
      costMin: 0.5,
      costMax: 1.25,
    },
    idx,
  );

describe("preselection", () => {
  it.each([
    [
      "every high one without a product",
      [candidate(0, "high"), candidate(1, "high", "x"), candidate(2, "high")],
      [0, 2],
    ],
    [
      "all medium: the first without a product",
      [candidate(0, "mid", "x"), candidate(1, "mid"), candidate(2, "mid")],
      [1],
    ],
    ["all taken: the first", [candidate(5, "low", "x"), candidate(6, "high", "y")], [5]],
    ["none", [], []],
  ])("%s", (_, list, expected) => {
    expect([...preselect(list)]).toEqual(expected);
  });
});

describe("drafts", () => {
  it("prices in yuan at the rate and builds the create input by picture source", () => {
    const draft = newDraft(candidate(0, "high"));
    expect(draft.picture.source).toBe("ai");
    expect(draftPrices(draft.candidate, draft.fields, 7.2)).toEqual({
      low: "¥7.20",
      high: "¥18.00",
      struck: "¥10.80",
    });
    expect(createInput(draft)).toEqual({ problem: "aiNeedTitle" });
    draft.fields = mergeDrafted(draft.fields, {
      titleZh: " Discord 老号 ",
      segments: [{ zh: "正文", en: "Body" }],
      keywords: ["a", 3],
    });
    expect(createInput(draft)).toEqual({ problem: "aiNeedPicture" });
    draft.picture = { ...draft.picture, generated: ["/media/a.png", "/media/b.png"], picked: 1 };
    draft.supplierIndex = 1;
    const made = createInput(draft);
    expect("input" in made && made.input).toMatchObject({
      titleZh: "Discord 老号",
      image: "/media/b.png",
      keywords: ["a"],
      segments: [{ zh: "正文", en: "Body" }],
      binding: { supplierId: 4, category: "discord", subcategory: "sub-0", variantExternalId: null },
    });
    draft.picture.source = "upload";
    expect(createInput(draft)).toEqual({ problem: "aiNeedPicture" });
  });

  it("moves to the next uncreated draft, wrapping, or to the result", () => {
    const drafts = [0, 1, 2].map((i) => newDraft(candidate(i, "high")));
    drafts[0]!.created = true;
    drafts[2]!.created = true;
    expect(nextUncreated(drafts, 2)).toBe(1);
    drafts[1]!.created = true;
    expect(nextUncreated(drafts, 1)).toBeNull();
  });
});

describe("following a stream", () => {
  const body = (text: string, cut = false) =>
    new Response(
      new ReadableStream({
        start(controller) {
          controller.enqueue(new TextEncoder().encode(text));
          if (cut) controller.error(new Error("reset"));
          else controller.close();
        },
      }),
      { headers: { "content-type": "text/event-stream" } },
    );

  it("finishes only on the closing event; a body ending early or breaking is dropped", async () => {
    const events: string[] = [];
    const full = eventBody([
      { event: "draft_start", data: { idx: 0 } },
      { event: "done", data: {} },
    ]);
    expect(await followStream(body(full), ["done"], (e) => events.push(e.event))).toEqual({
      kind: "finished",
    });
    expect(events).toEqual(["draft_start", "done"]);
    const half = eventBody([{ event: "draft_start", data: { idx: 0 } }]);
    expect(await followStream(body(half), ["done"], () => {})).toEqual({ kind: "dropped" });
    expect(await followStream(body(half, true), ["done"], () => {})).toEqual({ kind: "dropped" });
    const refused = new Response(JSON.stringify({ error: "未配置" }), { status: 503 });
    expect(await followStream(refused, ["done"], () => {})).toEqual({
      kind: "refused",
      status: 503,
      error: "未配置",
    });
  });
});
