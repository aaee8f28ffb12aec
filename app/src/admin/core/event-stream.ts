// The service's event streams: server-sent events over one response. The
// service closes the response after its last event; a body that ends (or
// breaks) before the event that marks completion is a dropped stream, never a
// success.

export interface StreamEvent {
  event: string;
  data: Record<string, unknown>;
}

/**
 * Reads server-sent events as they arrive: blocks end at a blank line, blank
 * lines and lines beginning with ":" are skipped, data lines are joined.
 */
export class EventStreamReader {
  private buffer = "";

  push(chunk: string): StreamEvent[] {
    this.buffer += chunk.replace(/\r\n/g, "\n");
    const events: StreamEvent[] = [];
    let end;
    while ((end = this.buffer.indexOf("\n\n")) >= 0) {
      const block = this.buffer.slice(0, end);
      this.buffer = this.buffer.slice(end + 2);
      const event = parseBlock(block);
      if (event) events.push(event);
    }
    return events;
  }

  finish(): StreamEvent[] {
    const rest = this.buffer;
    this.buffer = "";
    const event = parseBlock(rest);
    return event ? [event] : [];
  }
}

function parseBlock(block: string): StreamEvent | null {
  let name = "message";
  let data = "";
  for (const line of block.split("\n")) {
    if (!line || line.startsWith(":")) continue;
    if (line.startsWith("event:")) name = line.slice(6).trim();
    else if (line.startsWith("data:")) data += line.slice(5).replace(/^ /, "");
  }
  if (!data) return null;
  try {
    const parsed: unknown = JSON.parse(data);
    return typeof parsed === "object" && parsed !== null
      ? { event: name, data: parsed as Record<string, unknown> }
      : null;
  } catch {
    return null;
  }
}

export type StreamOutcome =
  | { kind: "finished" }
  | { kind: "refused"; status: number; error: string | null }
  | { kind: "dropped" }
  | { kind: "aborted" };

/**
 * Hands every event of `response` to `onEvent`; `finished` only when an event
 * named in `endEvents` arrived. `signal` tells an abort from a broken stream.
 */
export async function followStream(
  response: Response,
  endEvents: readonly string[],
  onEvent: (event: StreamEvent) => void,
  signal?: AbortSignal,
): Promise<StreamOutcome> {
  if (!response.ok || !response.body) {
    let error: string | null = null;
    try {
      const body: unknown = await response.json();
      const value = (body as { error?: unknown } | null)?.error;
      if (typeof value === "string" && value) error = value;
    } catch {
      error = null;
    }
    return { kind: "refused", status: response.status, error };
  }
  let ended = false;
  const take = (events: StreamEvent[]) => {
    for (const event of events) {
      if (endEvents.includes(event.event)) ended = true;
      onEvent(event);
    }
  };
  const reader = response.body.getReader();
  const decoder = new TextDecoder();
  const stream = new EventStreamReader();
  try {
    for (;;) {
      const { value, done } = await reader.read();
      if (done) break;
      take(stream.push(decoder.decode(value, { stream: true })));
    }
    take(stream.finish());
  } catch {
    if (signal?.aborted) return { kind: "aborted" };
    return ended ? { kind: "finished" } : { kind: "dropped" };
  }
  if (ended) return { kind: "finished" };
  return signal?.aborted ? { kind: "aborted" } : { kind: "dropped" };
}

/** Events as one text/event-stream body, for tests and fixtures. */
export function eventBody(events: readonly StreamEvent[]): string {
  return events.map((e) => `event: ${e.event}\ndata: ${JSON.stringify(e.data)}\n\n`).join("");
}
