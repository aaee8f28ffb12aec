import { describe, expect, it } from "vitest";
import type { OrderRecord } from "../core/rpc/procedures";
import { pollOrderStatus, type PollerDeps } from "./order-status-poller";

const record = (status: number, payment = "微信"): OrderRecord => ({
  order_id: "A1",
  product_id: 1,
  num: 1,
  email: "b@x.io",
  price: 1,
  status,
  payment,
  created_at: "2025-01-01T00:00:00Z",
});

/** Answers the status checks in turn and records every step the poller takes. */
function fakeService(answers: (OrderRecord | null | Error)[], onWait?: () => void) {
  const steps: string[] = [];
  const deps: PollerDeps = {
    orderById: async (id) => {
      steps.push(`status ${id}`);
      const next = answers.shift();
      if (next instanceof Error) throw next;
      return next ?? null;
    },
    settleWechat: async (id) => void steps.push(`settle ${id}`),
    wait: async (ms) => {
      steps.push(`wait ${ms}`);
      onWait?.();
    },
  };
  return { deps, steps };
}

describe("OrderStatusPoller", () => {
  it("opens a paid order found on the first check without waiting", async () => {
    const { deps, steps } = fakeService([record(1)]);
    expect(await pollOrderStatus("A1", deps, new AbortController().signal)).toEqual({
      kind: "paid",
      orderId: "A1",
    });
    expect(steps).toEqual(["status A1"]);
  });

  it("settles a WeChat order before every further check, 3 seconds after the last answer", async () => {
    const { deps, steps } = fakeService([record(0), record(0), record(1)]);
    await pollOrderStatus("A1", deps, new AbortController().signal);
    expect(steps).toEqual([
      "status A1",
      "wait 3000",
      "settle A1",
      "status A1",
      "wait 3000",
      "settle A1",
      "status A1",
    ]);
  });

  it("only checks the status of a crypto order", async () => {
    const { deps, steps } = fakeService([record(0, "crypto"), record(1, "crypto")]);
    await pollOrderStatus("A1", deps, new AbortController().signal);
    expect(steps).toEqual(["status A1", "wait 3000", "status A1"]);
  });

  it.each<[string, OrderRecord | null | Error, string]>([
    ["a timed-out order", record(2), "timedOut"],
    ["no order", null, "stopped"],
    ["a failed check", new Error("down"), "stopped"],
    ["an unknown status", record(7), "stopped"],
  ])("ends on %s", async (_, answer, kind) => {
    const { deps } = fakeService([record(0), answer]);
    expect((await pollOrderStatus("A1", deps, new AbortController().signal)).kind).toBe(kind);
  });

  it("makes no further call once the page is left during a wait", async () => {
    const leave = new AbortController();
    const { deps, steps } = fakeService([record(0), record(1)], () => leave.abort());
    expect(await pollOrderStatus("A1", deps, leave.signal)).toEqual({ kind: "abandoned" });
    expect(steps).toEqual(["status A1", "wait 3000"]);
  });
});
