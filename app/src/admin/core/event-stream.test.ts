import { describe, expect, it } from "vitest";
import { EventStreamReader } from "./event-stream";

describe("event stream", () => {
  it("joins chunks, skips comments and reads named events", () => {
    const reader = new EventStreamReader();
    expect(reader.push(': hi\n\nevent: progress\ndata: {"step":"open_')).toEqual([]);
    expect(reader.push('page","phase":"done"}\n\nevent: result\ndata: {"success":true}')).toEqual([
      { event: "progress", data: { step: "open_page", phase: "done" } },
    ]);
    expect(reader.finish()).toEqual([{ event: "result", data: { success: true } }]);
  });
});
