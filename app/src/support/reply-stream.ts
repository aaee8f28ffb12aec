import { sendJson } from "../core/http";
import type { ChatLocale } from "../core/rpc/procedures";

// The assistant's reply arrives as a text stream of events separated by a
// blank line; within an event, "event:" names it and "data:" carries it.

export interface ReplyEvent {
  event: string;
  data: string;
}

/** What the finished (or broken-off) stream asked for besides its text. */
export interface ReplyOutcome {
  text: string;
  needVerify: boolean;
  handoff: boolean;
}

function parseEvent(block: string): ReplyEvent | null {
  let event = "message";
  let data = "";
  let hasContent = false;
  for (const line of block.split("\n")) {
    if (line.startsWith("event:")) {
      event = line.slice("event:".length).trim() || "message";
      hasContent = true;
    } else if (line.startsWith("data:")) {
      // The last data line counts.
      data = line.slice("data:".length).trim();
      hasContent = true;
    }
  }
  return hasContent ? { event, data } : null;
}

/** Cuts decoded text into events; an event split across chunks waits for its end. */
export class ReplyStreamParser {
  #buffer = "";

  push(text: string): ReplyEvent[] {
    this.#buffer = (this.#buffer + text).replace(/\r\n/g, "\n");
    const events: ReplyEvent[] = [];
    let end: number;
    while ((end = this.#buffer.indexOf("\n\n")) >= 0) {
      const event = parseEvent(this.#buffer.slice(0, end));
      this.#buffer = this.#buffer.slice(end + 2);
      if (event) events.push(event);
    }
    return events;
  }

  /** The last event, when the stream ended without a blank line after it. */
  end(): ReplyEvent[] {
    const event = parseEvent(this.#buffer.replace(/\r$/, ""));
    this.#buffer = "";
    return event ? [event] : [];
  }
}

function parseJson(data: string): unknown {
  try {
    return JSON.parse(data);
  } catch {
    return undefined;
  }
}

/** Folds one event into the outcome; unknown events and data that is not JSON change nothing. */
export function applyReplyEvent(outcome: ReplyOutcome, { event, data }: ReplyEvent): ReplyOutcome {
  switch (event) {
    case "delta": {
      const text = (parseJson(data) as { text?: unknown } | undefined)?.text;
      return typeof text === "string" ? { ...outcome, text: outcome.text + text } : outcome;
    }
    case "done": {
      const needVerify = (parseJson(data) as { needVerify?: unknown } | undefined)?.needVerify;
      return typeof needVerify === "boolean" ? { ...outcome, needVerify } : outcome;
    }
    case "handoff":
      return { ...outcome, handoff: true };
    default:
      return outcome;
  }
}

/**
 * Reads a reply body to its end. `onText` gets the reply so far after every
 * delta. A body that breaks off yields what arrived until then.
 */
export async function readReplyStream(
  body: ReadableStream<Uint8Array>,
  onText: (text: string) => void,
): Promise<ReplyOutcome> {
  let outcome: ReplyOutcome = { text: "", needVerify: false, handoff: false };
  const parser = new ReplyStreamParser();
  const decoder = new TextDecoder();
  const take = (events: ReplyEvent[]) => {
    for (const event of events) {
      const before = outcome.text;
      outcome = applyReplyEvent(outcome, event);
      if (event.event === "delta" && outcome.text !== before) onText(outcome.text);
    }
  };

  const reader = body.getReader();
  try {
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      take(parser.push(decoder.decode(value, { stream: true })));
    }
    take(parser.push(decoder.decode()));
    take(parser.end());
  } catch {
    // Cut off: keep what arrived.
  } finally {
    reader.releaseLock();
  }
  return outcome;
}

export const REPLY_PATH = "/api/support/reply";

/** Asks the assistant to answer the session's latest message. Never throws. */
export async function streamReply(
  request: { sessionId: string; locale: ChatLocale },
  onText: (text: string) => void,
  fetchImpl: typeof fetch = (...args) => globalThis.fetch(...args),
): Promise<ReplyOutcome> {
  const empty: ReplyOutcome = { text: "", needVerify: false, handoff: false };
  try {
    const response = await sendJson(REPLY_PATH, request, {}, fetchImpl);
    if (!response.ok || !response.body) return empty;
    return await readReplyStream(response.body, onText);
  } catch {
    return empty;
  }
}
