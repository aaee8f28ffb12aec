import { useEffect, useRef } from "react";
import { useRpc } from "../core/rpc";
import { postJson } from "../core/http";
import { useCustomer } from "./customer-provider";
import { RECHARGE_POLL_MS, RECHARGE_SETTLE_PATH } from "./recharge-rules";

export interface RechargeWatch {
  orderId: string;
  /** Crypto payments are also settled on request, since the provider's callback may lag. */
  crypto: boolean;
}

/** Asks the service to check a crypto recharge now; the answer is not read. */
function requestSettle(sessionToken: string, orderId: string): void {
  postJson(RECHARGE_SETTLE_PATH, { sessionToken, orderId }).catch(() => {});
}

/**
 * While `watch` is set: the recharge's status at once and every 3 seconds,
 * and for crypto a settle request at once and every 3 seconds, until the
 * recharge is credited (`onCredited`) or `watch` is cleared.
 */
export function useRechargeWatch(watch: RechargeWatch | null, onCredited: () => void): void {
  const { token } = useCustomer();
  const onCreditedRef = useRef(onCredited);
  useEffect(() => {
    onCreditedRef.current = onCredited;
  }, [onCredited]);

  const status = useRpc().account.rechargeStatus.useQuery(
    { sessionToken: token, orderId: watch?.orderId ?? "" },
    {
      enabled: watch !== null,
      refetchInterval: RECHARGE_POLL_MS,
      refetchIntervalInBackground: true,
      staleTime: 0,
      gcTime: 0,
    },
  );
  const credited = watch !== null && status.data?.status === 1;
  useEffect(() => {
    if (credited) onCreditedRef.current();
  }, [credited]);

  const orderId = watch?.orderId;
  const crypto = watch?.crypto === true;
  useEffect(() => {
    if (!orderId || !crypto) return;
    requestSettle(token, orderId);
    const timer = setInterval(() => requestSettle(token, orderId), RECHARGE_POLL_MS);
    return () => clearInterval(timer);
  }, [token, orderId, crypto]);
}
