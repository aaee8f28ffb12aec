import { useCallback, useEffect, useRef, useState } from "react";
import { useCustomer } from "../account";
import { toast, useAppRouter } from "../core/frame";
import { useTexts } from "../core/i18n";
import { AttemptKeys } from "../core/attempt-keys";
import { isLostRequest, useRpc, useRpcContext } from "../core/rpc";
import type { PayOption } from "../core/rpc/procedures";
import type { BaseOrderIntent, OrderIntent, SupplierOrderIntent } from "./order-intent";
import { orderDetailPath } from "./order-record";
import { abortableWait, pollOrderStatus } from "./order-status-poller";
import {
  cryptoBlocked,
  DEFAULT_PAY_CURRENCY,
  INITIAL_PAYMENT_METHOD,
  isFiatMethod,
  PAY_OPTIONS_FRESH_MS,
  SUPPLIER_PAYMENT_SYSTEMS,
  type CryptoPaymentInfo,
  type OrderForm,
  type PriceConversion,
  type PaymentMethod,
  type SupplierPaymentSystem,
} from "../payments";
import {
  createOrderInput,
  dialogPriceYuan,
  NO_PAYMENT_DETAILS,
  paymentDetailsOf,
  placeBalanceOrder,
  placeSupplierOrder,
  present,
  refreshPartnerOffers,
  settleWechatOrder,
  type StorefrontIntent,
  type SupplierOrder,
} from "./place-order";

/** What the payment dialog of the current attempt shows. */
export interface PaymentDialogState {
  isOpen: boolean;
  payment: PaymentMethod;
  /** Yuan. */
  price: number;
  qrCodeUrl: string;
  payUrl: string | null;
  orderId: string;
  cryptoInfo: CryptoPaymentInfo | null;
  /** The dollar total a WeChat price was converted from (base form). */
  conversion?: PriceConversion;
}

const CLOSED_DIALOG: PaymentDialogState = {
  isOpen: false,
  payment: "wechat",
  price: 0,
  orderId: "",
  ...NO_PAYMENT_DETAILS,
};

/** What a product form reads back from order placement. */
export interface OrderPlacement {
  form: OrderForm;
  method: PaymentMethod;
  chooseMethod(method: PaymentMethod): void;
  /** The crypto currency (base form). Choosing one also chooses crypto. */
  payCurrency: string;
  choosePayCurrency(value: string): void;
  /** The provider's currencies (base form; empty until loaded and on the other forms). */
  payOptions: PayOption[];
  /** The order total in dollars, as the form passed it in. */
  totalUsd: number;
  /** The instant supplier's payment system (supplier form only). */
  paymentSystem: SupplierPaymentSystem;
  choosePaymentSystem(code: SupplierPaymentSystem): void;
  /** An attempt is running: the submit buttons spin and stay disabled. */
  loading: boolean;
  /** Placement blocks the submit for reasons of its own (crypto minimum, balance below the total). */
  blocked: boolean;
  /** Places the order of a checked intent with the chosen method. */
  submit(intent: OrderIntent): void;
  /** The toast for a method that is not offered yet. */
  showComingSoon(): void;
  /** Supplier form: the created order, which replaces the form. */
  supplierOrder: SupplierOrder | null;
  /** Supplier form: the red line under the payment section; the form's own checks write into it too. */
  errorLine: string;
  showError(text: string): void;
  /** Opens the login dialog without resuming a payment afterwards. */
  openLogin(): void;
  /** The dialogs the payment section renders. */
  dialogs: {
    payment: PaymentDialogState;
    closePayment(): void;
    /** The order whose payment is still awaited after its dialog was closed; "" when none. */
    unpaidOrderId: string;
    reopenPayment(): void;
    loginOpen: boolean;
    closeLogin(): void;
    onLoginSuccess(token: string): void;
  };
}

export interface PlacementContext {
  /** The order total in dollars (base form): the crypto minimums and the balance are checked against it. */
  totalUsd?: number;
}

export function useOrderPlacement(form: OrderForm, context: PlacementContext = {}): OrderPlacement {
  const t = useTexts("buy");
  const rpc = useRpc();
  const { client } = useRpcContext();
  const customer = useCustomer();
  const router = useAppRouter();
  const totalUsd = context.totalUsd ?? 0;

  const [method, chooseMethod] = useState<PaymentMethod>(INITIAL_PAYMENT_METHOD[form]);
  const [payCurrency, setPayCurrency] = useState(DEFAULT_PAY_CURRENCY);
  const [paymentSystem, choosePaymentSystem] = useState<SupplierPaymentSystem>(
    SUPPLIER_PAYMENT_SYSTEMS[0].code,
  );
  const [busy, setBusy] = useState(false);
  const [dialog, setDialog] = useState<PaymentDialogState>(CLOSED_DIALOG);
  const [awaitedOrderId, setAwaitedOrderId] = useState("");
  const [loginOpen, setLoginOpen] = useState(false);
  const [supplierOrder, setSupplierOrder] = useState<SupplierOrder | null>(null);
  const [errorLine, showError] = useState("");

  const payOptionsQuery = rpc.nowpayments.payOptions.useQuery(undefined, {
    staleTime: PAY_OPTIONS_FRESH_MS,
    enabled: form === "base",
  });
  const payOptions = payOptionsQuery.data ?? NO_OPTIONS;

  // Everything that outlives a render: the page's lifetime, the running poller,
  // a balance payment waiting for a login, and the latest router and texts.
  const alive = useRef(true);
  const poller = useRef<AbortController | null>(null);
  const resume = useRef<BaseOrderIntent | null>(null);
  const attemptKeys = useRef(new AttemptKeys());
  const latest = useRef({ router, t, customer });
  useEffect(() => {
    latest.current = { router, t, customer };
  });
  useEffect(() => {
    alive.current = true;
    return () => {
      // Leaving the page stops the poller: no status check starts after this.
      alive.current = false;
      poller.current?.abort();
    };
  }, []);

  const showComingSoon = useCallback(() => {
    toast(latest.current.t("paymentComingSoon"), { icon: "🛠️" });
  }, []);

  const closePayment = useCallback(() => setDialog((current) => ({ ...current, isOpen: false })), []);
  const reopenPayment = useCallback(() => setDialog((current) => ({ ...current, isOpen: true })), []);

  const startPoller = useCallback(
    (orderId: string) => {
      poller.current?.abort();
      const controller = new AbortController();
      poller.current = controller;
      setAwaitedOrderId(orderId);
      void pollOrderStatus(
        orderId,
        {
          orderById: (id) => client.mutation("orders.byOrderId", id, { signal: controller.signal }),
          settleWechat: (id) => settleWechatOrder(id, controller.signal),
          wait: abortableWait,
        },
        controller.signal,
      ).then((end) => {
        if (end.kind !== "abandoned") setAwaitedOrderId("");
        if (end.kind === "paid") {
          closePayment();
          latest.current.router.replace(orderDetailPath(end.orderId));
        } else if (end.kind === "timedOut") {
          toast.error(latest.current.t("orderTimeout"));
          closePayment();
        }
      });
    },
    [client, closePayment],
  );

  const placeStorefrontOrder = useCallback(
    async (intent: StorefrontIntent, chosen: PaymentMethod) => {
      // A new attempt replaces the previous one: its dialog and its poller go.
      poller.current?.abort();
      setAwaitedOrderId("");
      setBusy(true);
      try {
        if (intent.form === "base" && intent.sourcingMode === "direct" && present(intent.variantExternalId)) {
          await refreshPartnerOffers(intent.variantExternalId);
          if (!alive.current) return;
        }
        const crypto = intent.form === "base" && chosen === "crypto";
        setDialog({
          ...CLOSED_DIALOG,
          isOpen: true,
          payment: crypto ? "crypto" : "wechat",
          price: dialogPriceYuan(intent),
          ...(intent.form === "base" &&
            !crypto && { conversion: { usd: totalUsd, cny: dialogPriceYuan(intent) } }),
        });
        let created;
        try {
          const input = createOrderInput(intent, chosen, payCurrency);
          const idempotencyKey = attemptKeys.current.keyFor(input);
          created = await client.mutation("orders.create", input, { idempotencyKey });
          attemptKeys.current.answered();
        } catch (failure) {
          // Only a request that got no answer may be the same attempt again.
          if (!isLostRequest(failure)) attemptKeys.current.answered();
          if (!alive.current) return;
          closePayment();
          toast.error(failure instanceof Error ? failure.message : String(failure));
          return;
        }
        if (!alive.current) return;
        const orderId = String(created.order_id ?? "");
        // The buyer may have closed the dialog meanwhile; it stays as they left it.
        setDialog((current) => ({ ...current, orderId, ...paymentDetailsOf(created, payCurrency) }));
        startPoller(orderId);
      } finally {
        if (alive.current) setBusy(false);
      }
    },
    [client, closePayment, payCurrency, startPoller, totalUsd],
  );

  const payFromBalance = useCallback(async (intent: BaseOrderIntent, loginToken?: string) => {
    const { customer: current, t: texts, router: nav } = latest.current;
    const token = loginToken || current.token;
    if (!token) {
      resume.current = intent;
      setLoginOpen(true);
      return;
    }
    setBusy(true);
    try {
      if (intent.sourcingMode === "direct" && present(intent.variantExternalId)) {
        await refreshPartnerOffers(intent.variantExternalId);
      }
      const outcome = await placeBalanceOrder(intent, token, attemptKeys.current);
      if (!alive.current) return;
      switch (outcome.kind) {
        case "placed":
          toast.success(texts(outcome.processing ? "balancePayProcessing" : "balancePaySuccess"));
          latest.current.customer.refetch();
          nav.replace(orderDetailPath(outcome.orderId));
          break;
        case "insufficientBalance":
          toast.error(texts("balanceInsufficient"));
          break;
        case "unauthorized":
          resume.current = intent;
          setLoginOpen(true);
          break;
        case "failed":
          toast.error(outcome.message ?? texts("orderFailed"));
          break;
      }
    } finally {
      if (alive.current) setBusy(false);
    }
  }, []);

  const placeSupplier = useCallback(async (intent: SupplierOrderIntent) => {
    showError("");
    setBusy(true);
    const outcome = await placeSupplierOrder(intent);
    if (!alive.current) return;
    setBusy(false);
    const texts = latest.current.t;
    if (outcome.kind === "created") setSupplierOrder(outcome.order);
    else if (outcome.kind === "refused") showError(outcome.message ?? texts("orderFailedShort"));
    else showError(texts("networkError"));
  }, []);

  const legacyWaiting = form === "legacy" && dialog.isOpen;
  const loading = busy || legacyWaiting;

  const submit = useCallback(
    (intent: OrderIntent) => {
      if (loading) return;
      if (method === "alipay" || (intent.form === "supplier" && isFiatMethod(method))) {
        showComingSoon();
        return;
      }
      if (intent.form === "supplier") void placeSupplier(intent);
      else if (intent.form === "base" && method === "balance") void payFromBalance(intent);
      else void placeStorefrontOrder(intent, method);
    },
    [loading, method, showComingSoon, placeSupplier, payFromBalance, placeStorefrontOrder],
  );

  const onLoginSuccess = useCallback(
    (token: string) => {
      const intent = resume.current;
      resume.current = null;
      if (intent) void payFromBalance(intent, token);
      else latest.current.customer.refetch();
    },
    [payFromBalance],
  );

  const closeLogin = useCallback(() => {
    // A dismissed login gives up the payment that waited for it.
    resume.current = null;
    setLoginOpen(false);
  }, []);

  const openLogin = useCallback(() => {
    resume.current = null;
    setLoginOpen(true);
  }, []);

  const choosePayCurrency = useCallback((value: string) => {
    setPayCurrency(value);
    chooseMethod("crypto");
  }, []);

  let blocked = false;
  if (form === "base" && method === "crypto") blocked = cryptoBlocked(payOptions, payCurrency, totalUsd);
  if (form === "base" && method === "balance") blocked = customer.isLoggedIn && customer.balance < totalUsd;

  return {
    form,
    method,
    chooseMethod,
    payCurrency,
    choosePayCurrency,
    payOptions,
    totalUsd,
    paymentSystem,
    choosePaymentSystem,
    loading,
    blocked,
    submit,
    showComingSoon,
    supplierOrder,
    errorLine,
    showError,
    openLogin,
    dialogs: {
      payment: dialog,
      closePayment,
      unpaidOrderId: dialog.isOpen ? "" : awaitedOrderId,
      reopenPayment,
      loginOpen,
      closeLogin,
      onLoginSuccess,
    },
  };
}

const NO_OPTIONS: PayOption[] = [];
