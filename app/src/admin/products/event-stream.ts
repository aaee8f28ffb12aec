// Following one of the service's event streams to its end. The service closes
// the response after its last event; a body that ends (or breaks) before the
// event that marks completion is a dropped stream, never a success.
import { EventStreamReader, type StreamEvent } from "../accsmarket/accsmarket-model";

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
