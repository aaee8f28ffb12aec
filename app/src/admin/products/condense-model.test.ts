import { describe, expect, it } from "vitest";
import { CondenseRunner, PROGRESS_KEY, readProgress, rowFromItem, type CondenseRow } from "./condense-model";
import { eventBody } from "../core/event-stream";

function memoryStore() {
  const map = new Map<string, string>();
  return {
    getItem: (k: string) => map.get(k) ?? null,
    setItem: (k: string, v: string) => void map.set(k, v),
    removeItem: (k: string) => void map.delete(k),
  };
}

const item = (id: string) => ({
  externalId: id,
  group: "discord",
  origZh: `Discord 老号 ${id}`,
  suggestZh: ` 老号 ${id} `,
  suggestEn: "Old",
  suggestJa: "古い",
  suggestKo: "오래된",
});

/** A service answering each request from `answer(cursor)`; records what was asked. */
function harness(answer: (cursor: { g: number; o: number }, n: number) => string | null) {
  const store = memoryStore();
  const asked: Record<string, unknown>[] = [];
  const sleeps: number[] = [];
  const saved: CondenseRow[][] = [];
  const errors: (string | null)[] = [];
  const make = () =>
    new CondenseRunner({
      request: async (body, signal) => {
        asked.push(body);
        const text = answer(body["cursor"] as { g: number; o: number }, asked.length);
        // null: an answer that never comes, until the request is aborted.
        const stream =
          text ??
          new ReadableStream({
            start: (c) => signal.addEventListener("abort", () => c.error(new Error("aborted"))),
          });
        return new Response(stream, { headers: { "content-type": "text/event-stream" } });
      },
      saveDrafts: async (rows) => {
        saved.push(rows);
        return rows.length;
      },
      sleep: async (ms) => void sleeps.push(ms),
      store,
      onError: (m) => void errors.push(m),
      onChange: () => {},
    });
  return { store, asked, sleeps, saved, errors, make };
}

const slice = (ids: string[], next: { g: number; o: number } | null, remaining: number) =>
  eventBody([
    { event: "plan", data: { slices: [{ slice: 0, group: "discord" }], promptSystem: "Shorten" } },
    { event: "slice_done", data: { slice: 0, items: ids.map(item) } },
    {
      event: "done",
      data: next ? { nextCursor: next, remaining, done: false } : { remaining: 0, done: true },
    },
  ]);

describe("condensing rows", () => {
  it("trims drafts and checks a row only when all four are there", () => {
    const row = rowFromItem(item("a-1"));
    expect(row.draft.zh).toBe("老号 a-1");
    expect(row.checked).toBe(true);
    expect(rowFromItem({ ...item("a-2"), suggestKo: " " }).checked).toBe(false);
  });
});

describe("a condensing run", () => {
  it("keeps its cursor in session storage so that a new tool resumes from it", async () => {
    let reloaded = false;
    const h = harness((cursor) =>
      cursor.o === 0 ? slice(["a-1", "a-2"], { g: 0, o: 20 }, 5) : reloaded ? slice(["a-3"], null, 0) : null,
    );
    // The first request succeeds; then the page goes away before the second answers.
    const first = h.make();
    const pending = first.start("missing");
    await new Promise((r) => setTimeout(r, 20));
    first.close();
    await pending;
    expect(h.saved.at(-1)?.map((r) => r.externalId)).toEqual(["a-1", "a-2"]);
    reloaded = true;
    const progress = readProgress(h.store);
    expect(progress).toMatchObject({ cursor: { g: 0, o: 20 }, done: 2, remaining: 5 });

    const second = h.make();
    await second.open();
    expect(h.asked.at(-1)).toMatchObject({ cursor: { g: 0, o: 20 }, scope: "missing" });
    expect(second.rows.map((r) => r.externalId)).toEqual(["a-3"]);
    expect(second.status).toEqual({ key: "uplCondenseGenDone", count: 3 });
    expect(h.store.getItem(PROGRESS_KEY)).toBeNull();
  });

  it("retries a failed or dropped request with growing waits, then pauses resumable", async () => {
    const h = harness((_, n) =>
      n % 2
        ? eventBody([{ event: "fatal", data: { message: "模型忙" } }])
        : eventBody([{ event: "plan", data: {} }]),
    );
    const runner = h.make();
    await runner.start("all");
    expect(h.asked).toHaveLength(6);
    expect(h.asked.every((b) => (b["cursor"] as { g: number }).g === 0 && b["scope"] === "all")).toBe(true);
    // Waits of 3, 8, 20, 45 and 90 s in steps of 500 ms.
    expect(h.sleeps.length).toBe((3 + 8 + 20 + 45 + 90) * 2);
    expect(runner.status).toEqual({ key: "uplCondensePaused", count: 0 });
    expect(runner.resumable).toBe(true);
    expect(h.errors).toEqual([null]);
  });

  it("saves 400 rows as drafts, keeps the last 80 and counts them as flushed", async () => {
    const ids = (from: number) => Array.from({ length: 200 }, (_, i) => `a-${from + i}`);
    const h = harness((cursor) =>
      cursor.o < 400 ? slice(ids(cursor.o), { g: 0, o: cursor.o + 200 }, 10) : slice(["a-900"], null, 0),
    );
    const runner = h.make();
    await runner.start("missing");
    expect(h.saved[0]).toHaveLength(400);
    expect(readProgress(h.store)).toBeNull();
    expect(runner.rows).toHaveLength(81);
    expect(runner.rows[0]!.externalId).toBe("a-320");
    expect(runner.status).toEqual({ key: "uplCondenseAllSaved", count: 401 });
  });
});
