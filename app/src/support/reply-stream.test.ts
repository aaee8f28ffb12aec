import { describe, expect, it, vi } from "vitest";
import { readReplyStream, ReplyStreamParser, streamReply, type ReplyOutcome } from "./reply-stream";

const REPLY = [
  'event: delta\ndata: {"text":"你好,"}\n\n',
  'event: delta\ndata: {"text":"订单已发货 ✅"}\n\n',
  "event: ping\ndata: {}\n\n",
  "event: delta\ndata: not json\n\n",
  'event: done\ndata: {"needVerify":true}\n\n',
].join("");

function bodyOf(chunks: (string | Uint8Array)[], { breakOff = false } = {}): ReadableStream<Uint8Array> {
  const encoder = new TextEncoder();
  const queue = [...chunks];
  // One chunk per read, so that a break comes after what was delivered.
  return new ReadableStream({
    pull(controller) {
      const chunk = queue.shift();
      if (chunk !== undefined) controller.enqueue(typeof chunk === "string" ? encoder.encode(chunk) : chunk);
      else if (breakOff) controller.error(new TypeError("network error"));
      else controller.close();
    },
  });
}

/** The bytes of `text` cut at the given byte offsets. */
function cutBytes(text: string, ...offsets: number[]): Uint8Array[] {
  const bytes = new TextEncoder().encode(text);
  const edges = [0, ...offsets, bytes.length];
  return edges.slice(1).map((end, index) => bytes.slice(edges[index], end));
}

async function read(chunks: (string | Uint8Array)[], options?: { breakOff?: boolean }) {
  const seen: string[] = [];
  const outcome = await readReplyStream(bodyOf(chunks, options), (text) => seen.push(text));
  return { outcome, seen };
}

const EXPECTED: ReplyOutcome = { text: "你好,订单已发货 ✅", needVerify: true, handoff: false };

describe("reply stream", () => {
  it("gives the same outcome however the bytes are cut, multi-byte characters included", async () => {
    const length = new TextEncoder().encode(REPLY).length;
    for (let cut = 1; cut < length; cut++) {
      const { outcome, seen } = await read(cutBytes(REPLY, cut));
      expect(outcome, `cut at byte ${cut}`).toEqual(EXPECTED);
      expect(seen).toEqual(["你好,", "你好,订单已发货 ✅"]);
    }
    const { outcome } = await read(cutBytes(REPLY, ...Array.from({ length: length - 1 }, (_, i) => i + 1)));
    expect(outcome).toEqual(EXPECTED);
  });

  it("reads CRLF line ends, the last data line, the default event name and a last event without a blank line", () => {
    const parser = new ReplyStreamParser();
    expect(parser.push("event:  delta \r\ndata: 1\r\ndata: 2\r")).toEqual([]);
    expect(parser.push("\n\r\ndata: plain\n\n: comment\n\nevent: done\ndata: {}")).toEqual([
      { event: "delta", data: "2" },
      { event: "message", data: "plain" },
    ]);
    expect(parser.end()).toEqual([{ event: "done", data: "{}" }]);
  });

  it("notes a handoff whatever its data, and keeps what arrived when the body breaks off", async () => {
    const { outcome } = await read(['event: delta\ndata: {"text":"稍等"}\n\nevent: handoff\ndata: x\n\n'], {
      breakOff: true,
    });
    expect(outcome).toEqual({ text: "稍等", needVerify: false, handoff: true });
  });

  it("posts the session and locale as JSON and answers an empty outcome when the service refuses", async () => {
    const fetchImpl = vi.fn(async () => new Response("busy", { status: 503 }));
    const outcome = await streamReply({ sessionId: "s-1", locale: "en" }, () => {}, fetchImpl);
    expect(outcome).toEqual({ text: "", needVerify: false, handoff: false });
    const [url, init] = fetchImpl.mock.calls[0] as unknown as [string, RequestInit];
    expect(url).toMatch(/\/api\/support\/reply$/);
    expect(init).toMatchObject({ method: "POST", headers: { "Content-Type": "application/json" } });
    expect(JSON.parse(init.body as string)).toEqual({ sessionId: "s-1", locale: "en" });

    const failing = vi.fn(async () => Promise.reject(new TypeError("offline")));
    await expect(streamReply({ sessionId: "s-1", locale: "zh" }, () => {}, failing)).resolves.toEqual(
      outcome,
    );
  });
});
