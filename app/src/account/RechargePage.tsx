import { useCallback, useRef, useState, type ReactNode } from "react";
import { SpinnerIcon } from "../app/components/icons";
import { toast } from "../core/frame";
import { useTexts } from "../core/i18n";
import { formatUsd } from "../core/money";
import { AttemptKeys } from "../core/attempt-keys";
import { isLostRequest, useRpc, useRpcContext } from "../core/rpc";
import { useRuntimeEnvironment } from "../core/use-runtime-environment";
import {
  CurrencyPicker,
  DEFAULT_PAY_CURRENCY,
  isBelowMinimum,
  PAY_OPTIONS_FRESH_MS,
  PaymentDialog,
  RECHARGE_PAY_METHOD,
  type RechargeMethod,
} from "../payments";
import { StickyCheckoutBar } from "../shared/StickyCheckoutBar";
import { AccountSubpage } from "./AccountSubpage";
import { useCustomer } from "./customer-provider";
import {
  canSubmitRecharge,
  INITIAL_AMOUNT_TEXT,
  INITIAL_METHOD,
  isQuickAmountChosen,
  minimumHintText,
  readAmount,
  QUICK_AMOUNTS,
  rechargePaymentOf,
  type RechargePayment,
} from "./recharge-rules";
import { card } from "../shared/ui";
import { primaryButton } from "./ui";
import { useRechargeWatch, type RechargeWatch } from "./use-recharge-watch";

/** Topping up the balance by WeChat Pay or crypto. */
export function RechargePage() {
  const t = useTexts("account");
  return (
    <AccountSubpage page="recharge" title={t("rechargeTitle")}>
      <RechargeForm />
    </AccountSubpage>
  );
}

const sectionLabel = "mb-2 block text-sm font-medium text-slate-700 dark:text-slate-300";

function MethodTile({
  selected,
  disabled,
  onPress,
  children,
}: {
  selected: boolean;
  disabled?: boolean;
  onPress(): void;
  children: ReactNode;
}) {
  const tone = disabled
    ? "border-slate-200 bg-slate-50 text-slate-400 dark:border-slate-800 dark:bg-slate-900/60 dark:text-slate-500"
    : selected
      ? "border-blue-500 bg-blue-50 text-blue-700 ring-2 ring-blue-500/20 dark:border-blue-400 dark:bg-blue-950 dark:text-blue-200"
      : "border-slate-200 bg-white text-slate-700 hover:border-slate-300 dark:border-slate-700 dark:bg-slate-900 dark:text-slate-200";
  return (
    <button
      type="button"
      aria-pressed={selected}
      aria-disabled={disabled || undefined}
      className={`flex min-h-14 cursor-pointer flex-col items-center justify-center gap-1 rounded-xl border px-2 py-2.5 text-sm font-medium transition-colors ${tone}`}
      onClick={onPress}
    >
      {children}
    </button>
  );
}

interface OpenPayment extends RechargePayment {
  amountUsd: number;
}

function RechargeForm() {
  const t = useTexts("account");
  const rpc = useRpc();
  const { isMobileApp } = useRuntimeEnvironment();
  const { token, refetch } = useCustomer();
  const [amountText, setAmountText] = useState(INITIAL_AMOUNT_TEXT);
  const [method, setMethod] = useState<RechargeMethod>(INITIAL_METHOD);
  const [currency, setCurrency] = useState(DEFAULT_PAY_CURRENCY);
  const [payment, setPayment] = useState<OpenPayment | null>(null);

  const payOptions = rpc.nowpayments.payOptions.useQuery(undefined, { staleTime: PAY_OPTIONS_FRESH_MS });
  const options = payOptions.data ?? [];
  const { client } = useRpcContext();
  const attemptKeys = useRef(new AttemptKeys());
  const [creating, setCreating] = useState(false);

  const { amount, problem: amountProblem } = readAmount(amountText);
  const crypto = method === "crypto";
  const chosen = options.find((option) => option.value === currency);
  const belowMinimum = crypto && chosen !== undefined && isBelowMinimum(amount, chosen);
  const canSubmit = canSubmitRecharge({ amount, method, options, currency });

  const watch: RechargeWatch | null =
    payment && payment.orderId ? { orderId: payment.orderId, crypto: payment.method === "crypto" } : null;
  const credited = useCallback(() => {
    toast.success(t("rechargeSuccess"));
    refetch();
    setPayment(null);
  }, [t, refetch]);
  useRechargeWatch(watch, credited);

  const submit = async () => {
    if (creating) return;
    if (!(amount > 0)) {
      toast.error(t(amountProblem ?? "amountPlaceholder"));
      return;
    }
    const recharge = {
      amountUsd: amount,
      payMethod: RECHARGE_PAY_METHOD[method],
      ...(crypto && { payCurrency: currency }),
    };
    setCreating(true);
    try {
      const order = await client.mutation(
        "account.createRecharge",
        { sessionToken: token, ...recharge },
        { idempotencyKey: attemptKeys.current.keyFor(recharge) },
      );
      attemptKeys.current.answered();
      setPayment({ ...rechargePaymentOf(order, { method, currency }), amountUsd: amount });
    } catch (error) {
      // A recharge that may have been opened is asked for again with the same key.
      if (!isLostRequest(error)) attemptKeys.current.answered();
      toast.error(error instanceof Error ? error.message : String(error));
    } finally {
      setCreating(false);
    }
  };

  return (
    <>
      <section className={`${card} space-y-6`}>
        <div>
          <label htmlFor="recharge-amount" className={sectionLabel}>
            {t("amount")}
          </label>
          <div className="flex items-center rounded-2xl border border-slate-200 bg-white px-4 focus-within:border-blue-500 focus-within:ring-2 focus-within:ring-blue-500/20 dark:border-slate-700 dark:bg-slate-950 dark:focus-within:border-blue-400">
            <span className="text-3xl font-semibold text-slate-400 dark:text-slate-500">$</span>
            <input
              id="recharge-amount"
              inputMode="decimal"
              autoComplete="off"
              className="h-16 w-full min-w-0 border-0 bg-transparent pl-2 text-3xl font-semibold text-slate-900 tabular-nums outline-none placeholder:text-base placeholder:font-normal placeholder:text-slate-400 dark:text-slate-100"
              placeholder={t("amountPlaceholder")}
              value={amountText}
              aria-invalid={amountProblem !== null}
              aria-describedby={amountProblem ? "recharge-amount-problem" : undefined}
              onChange={(event) => setAmountText(event.target.value)}
            />
          </div>
          {amountProblem && (
            <p
              id="recharge-amount-problem"
              role="alert"
              className="mt-2 mb-0 text-sm text-red-600 dark:text-red-400"
            >
              {t(amountProblem)}
            </p>
          )}
          <div className="mt-3 flex flex-wrap gap-2">
            {QUICK_AMOUNTS.map((quick) => {
              const lit = isQuickAmountChosen(amountText, quick);
              return (
                <button
                  key={quick}
                  type="button"
                  aria-pressed={lit}
                  className={`h-9 cursor-pointer rounded-full border px-4 text-sm font-medium tabular-nums transition-colors ${
                    lit
                      ? "border-blue-500 bg-blue-600 text-white dark:border-blue-400 dark:bg-blue-600"
                      : "border-slate-200 bg-white text-slate-700 hover:bg-slate-50 dark:border-slate-700 dark:bg-slate-900 dark:text-slate-200 dark:hover:bg-slate-800"
                  }`}
                  onClick={() => setAmountText(String(quick))}
                >
                  ${quick}
                </button>
              );
            })}
          </div>
        </div>

        <div>
          <span className={sectionLabel}>{t("payMethod")}</span>
          <div className="grid grid-cols-3 gap-2">
            <MethodTile selected={method === "wechat"} onPress={() => setMethod("wechat")}>
              {t("wechat")}
            </MethodTile>
            <MethodTile selected={crypto} onPress={() => setMethod("crypto")}>
              {t("crypto")}
            </MethodTile>
            <MethodTile selected={false} disabled onPress={() => toast(t("comingSoon"))}>
              {t("alipay")}
              <span className="rounded-full bg-slate-200 px-1.5 py-0.5 text-[10px] leading-none text-slate-500 dark:bg-slate-800 dark:text-slate-400">
                {t("comingSoon")}
              </span>
            </MethodTile>
          </div>
        </div>

        {crypto && (
          <div>
            <span className={sectionLabel}>{t("selectCurrency")}</span>
            <CurrencyPicker
              options={options}
              value={currency}
              onChange={setCurrency}
              amountUsd={amount}
              label={t("selectCurrency")}
            />
            {belowMinimum && (
              <p role="alert" className="mt-2 mb-0 text-sm text-red-600 dark:text-red-400">
                {t("cryptoMinHint", { min: minimumHintText(chosen.minUsd) })}
              </p>
            )}
          </div>
        )}

        {!isMobileApp && (
          <button
            type="button"
            className={`${primaryButton} w-full`}
            disabled={!canSubmit || creating}
            onClick={() => void submit()}
          >
            {creating && <SpinnerIcon />}
            {t("rechargeSubmit")}
          </button>
        )}
      </section>

      {/* In the mobile app the bar's button replaces the form's own. */}
      <StickyCheckoutBar
        context={crypto ? t("crypto") : t("wechat")}
        total={formatUsd(amount)}
        submitLabel={t("rechargeSubmit")}
        disabled={!canSubmit}
        loading={creating}
        onSubmit={() => void submit()}
      />

      <PaymentDialog
        isOpen={payment !== null}
        onClose={() => setPayment(null)}
        payment={payment?.method ?? "wechat"}
        price={payment?.priceCny ?? 0}
        priceText={payment ? formatUsd(payment.amountUsd) : undefined}
        conversion={payment ? { usd: payment.amountUsd, cny: payment.priceCny } : undefined}
        qrCodeUrl={payment?.qrCodeUrl ?? ""}
        payUrl={payment?.payUrl ?? null}
        orderId={payment?.orderId}
        cryptoInfo={payment?.cryptoInfo ?? null}
        cryptoHint={t("rechargePending")}
        wechatHint={t("rechargePending")}
      />
    </>
  );
}
