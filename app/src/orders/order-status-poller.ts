import type { OrderRecord } from "../core/rpc/procedures";
import { paymentMethodOf } from "../payments";

// Watches an unpaid storefront order until the service reports it paid or timed
// out. One request at a time; 3 seconds pass between an answer and the next
// check. The service ends unpaid orders, so there is no limit here.

export const POLL_INTERVAL_MS = 3000;

export type PollEnd =
  | { kind: "paid"; orderId: string }
  | { kind: "timedOut" }
  /** A failed check, no order, or a status this client does not know. */
  | { kind: "stopped" }
  /** The page was left. */
  | { kind: "abandoned" };

export interface PollerDeps {
  orderById(orderId: string): Promise<OrderRecord | null>;
  /** Asks the service to check a WeChat payment now; must not reject. */
  settleWechat(orderId: string): Promise<void>;
  /** Resolves after `ms`, or early when `signal` aborts. */
  wait(ms: number, signal: AbortSignal): Promise<void>;
}

export function abortableWait(ms: number, signal: AbortSignal): Promise<void> {
  return new Promise((resolve) => {
    if (signal.aborted) return resolve();
    const timer = setTimeout(done, ms);
    function done() {
      clearTimeout(timer);
      signal.removeEventListener("abort", done);
      resolve();
    }
    signal.addEventListener("abort", done);
  });
}

export async function pollOrderStatus(
  orderId: string,
  deps: PollerDeps,
  signal: AbortSignal,
): Promise<PollEnd> {
  for (;;) {
    if (signal.aborted) return { kind: "abandoned" };
    let order: OrderRecord | null;
    try {
      order = await deps.orderById(orderId);
    } catch {
      return signal.aborted ? { kind: "abandoned" } : { kind: "stopped" };
    }
    if (signal.aborted) return { kind: "abandoned" };
    if (!order) return { kind: "stopped" };

    switch (order.status) {
      case 1:
        return { kind: "paid", orderId: order.order_id || orderId };
      case 2:
        return { kind: "timedOut" };
      case 0:
        await deps.wait(POLL_INTERVAL_MS, signal);
        if (signal.aborted) return { kind: "abandoned" };
        if (paymentMethodOf(order.payment) === "wechat") await deps.settleWechat(orderId);
        break;
      default:
        return { kind: "stopped" };
    }
  }
}
