import { LoginDialog, useCustomer } from "../account";
import { AppLink } from "../core/frame";
import { useTexts } from "../core/i18n";
import { formatUsd } from "../core/money";
import {
  AlipayBadge,
  belowEveryMinimum,
  CurrencyPicker,
  isFiatMethod,
  PaymentDialog,
  RoundBadge,
  SUPPLIER_PAYMENT_SYSTEMS,
  WechatIcon,
  type PaymentMethod,
  type SupplierPaymentSystem,
} from "../payments";
import { Picker, type PickerGroup } from "../shared/Picker";
import { errorText } from "./ui";
import { orderDetailPath } from "./order-record";
import { smallButton } from "../shared/ui";
import type { OrderPlacement } from "./use-order-placement";

// The payment section a product form hosts. It also holds the payment dialog
// and the login dialog of the attempts it starts.

const segmentClass =
  "h-10 flex-1 rounded-xl border px-3 text-sm font-medium transition-colors " +
  "border-slate-200 bg-white text-slate-700 hover:bg-slate-50 " +
  "dark:border-slate-700 dark:bg-slate-900 dark:text-slate-200 dark:hover:bg-slate-800 " +
  "aria-pressed:border-blue-500 aria-pressed:bg-blue-50 aria-pressed:text-blue-700 " +
  "dark:aria-pressed:border-blue-400 dark:aria-pressed:bg-blue-950 dark:aria-pressed:text-blue-200";

type Texts = ReturnType<typeof useTexts>;

function Segment({ label, active, onPress }: { label: string; active: boolean; onPress(): void }) {
  return (
    <button type="button" className={segmentClass} aria-pressed={active} onClick={onPress}>
      {label}
    </button>
  );
}

function fiatGroups(t: Texts, comingSoonTags: boolean): PickerGroup[] {
  const tag = comingSoonTags && (
    <span className="ml-auto rounded-full bg-amber-100 px-2 py-0.5 text-[11px] text-amber-700 dark:bg-amber-900/40 dark:text-amber-300">
      {t("comingSoon")}
    </span>
  );
  return [
    {
      items: [
        {
          value: "wechat",
          content: (
            <>
              <WechatIcon />
              <span>{t("wechatPay")}</span>
              {tag}
            </>
          ),
        },
        {
          value: "alipay",
          content: (
            <>
              <AlipayBadge />
              <span>{comingSoonTags ? t("alipay") : t("alipayDesc")}</span>
              {tag}
            </>
          ),
          selected: (
            <>
              <AlipayBadge />
              <span>{t("alipay")}</span>
            </>
          ),
        },
      ],
    },
  ];
}

function FiatPicker({
  placement,
  label,
  comingSoonTags,
}: {
  placement: OrderPlacement;
  label: string;
  comingSoonTags: boolean;
}) {
  const t = useTexts("buy");
  return (
    <Picker
      label={label}
      placeholder={t("selectFiatMethod")}
      value={isFiatMethod(placement.method) ? placement.method : ""}
      onChange={(value) => placement.chooseMethod(value as PaymentMethod)}
      groups={fiatGroups(t, comingSoonTags)}
    />
  );
}

function CryptoCurrencyPicker({ placement }: { placement: OrderPlacement }) {
  const t = useTexts("buy");
  const { payOptions, totalUsd } = placement;
  return (
    <>
      <CurrencyPicker
        options={payOptions}
        value={placement.payCurrency}
        onChange={placement.choosePayCurrency}
        amountUsd={totalUsd}
        label={t("selectCryptoCurrency")}
      />
      {payOptions.length === 0 ? (
        <p className="m-0 text-sm text-slate-500 dark:text-slate-400">{t("cryptoOptionsLoading")}</p>
      ) : (
        belowEveryMinimum(payOptions, totalUsd) && (
          <p className={`m-0 ${errorText}`}>{t("cryptoBelowMinimum", { total: totalUsd.toFixed(2) })}</p>
        )
      )}
    </>
  );
}

function BalanceOption({ placement }: { placement: OrderPlacement }) {
  const t = useTexts("buy");
  const customer = useCustomer();
  const shortfall = placement.totalUsd - customer.balance;
  return (
    <>
      <button
        type="button"
        className="flex h-12 w-full items-center gap-3 rounded-xl border border-blue-500 bg-blue-50 px-3.5 text-left text-sm font-medium text-blue-800 dark:border-blue-400 dark:bg-blue-950/60 dark:text-blue-100"
        onClick={() => {
          placement.chooseMethod("balance");
          if (!customer.isLoggedIn) placement.openLogin();
        }}
      >
        <RoundBadge text="$" className="h-6 w-6 bg-blue-600 text-xs dark:bg-blue-500" />
        <span>
          {customer.isLoggedIn
            ? `${t("balanceAvailable")} · ${formatUsd(customer.balance)}`
            : t("balanceLoginHint")}
        </span>
      </button>
      {customer.isLoggedIn && shortfall > 0 && (
        <p className={`m-0 ${errorText}`}>
          {t("balanceShortfall", { amount: shortfall.toFixed(2) })}
          <AppLink
            href="/account/recharge"
            className="font-medium text-blue-600 underline dark:text-blue-400"
          >
            {t("goRecharge")}
          </AppLink>
        </p>
      )}
    </>
  );
}

/** The method groups as a row of segments; supplier items cannot be paid from the balance. */
function MethodSegments({ placement, balance }: { placement: OrderPlacement; balance: boolean }) {
  const t = useTexts("buy");
  const { method, chooseMethod } = placement;
  return (
    <div className="flex gap-2">
      {balance && (
        <Segment
          label={t("balanceGroup")}
          active={method === "balance"}
          onPress={() => chooseMethod("balance")}
        />
      )}
      <Segment label={t("fiatGroup")} active={isFiatMethod(method)} onPress={() => chooseMethod("wechat")} />
      <Segment label={t("cryptoGroup")} active={method === "crypto"} onPress={() => chooseMethod("crypto")} />
    </div>
  );
}

function BaseSection({ placement }: { placement: OrderPlacement }) {
  const t = useTexts("buy");
  const { method } = placement;
  return (
    <>
      <MethodSegments placement={placement} balance />
      {method === "balance" && <BalanceOption placement={placement} />}
      {isFiatMethod(method) && (
        <FiatPicker placement={placement} label={t("selectFiatMethod")} comingSoonTags={false} />
      )}
      {method === "crypto" && <CryptoCurrencyPicker placement={placement} />}
    </>
  );
}

function SupplierSection({ placement }: { placement: OrderPlacement }) {
  const t = useTexts("buy");
  const { method } = placement;
  const systems: PickerGroup[] = [
    {
      items: SUPPLIER_PAYMENT_SYSTEMS.map((system) => ({
        value: system.code,
        content: (
          <>
            <RoundBadge text={system.glyph} className="bg-amber-500" />
            <span>{system.label}</span>
          </>
        ),
      })),
    },
  ];
  return (
    <>
      <MethodSegments placement={placement} balance={false} />
      {isFiatMethod(method) ? (
        <FiatPicker placement={placement} label={t("selectFiatMethod")} comingSoonTags />
      ) : (
        <Picker
          label={t("selectCryptoCurrency")}
          placeholder={t("selectCryptoCurrency")}
          value={placement.paymentSystem}
          onChange={(code) => placement.choosePaymentSystem(code as SupplierPaymentSystem)}
          groups={systems}
        />
      )}
    </>
  );
}

/** After the dialog was closed: the order still waits for its payment, and can be paid or looked at. */
function UnpaidOrderNotice({ orderId, onReopen }: { orderId: string; onReopen(): void }) {
  const t = useTexts("order");
  return (
    <div
      role="status"
      className="flex flex-wrap items-center gap-x-3 gap-y-2 rounded-xl border border-blue-200 bg-blue-50 px-3 py-2.5 text-sm text-slate-800 dark:border-blue-900 dark:bg-blue-950/40 dark:text-slate-100"
    >
      <span className="min-w-0 flex-1">
        {t("unpaidTitle")} · <span className="font-mono break-all">{orderId}</span>
      </span>
      <button type="button" className={smallButton} onClick={onReopen}>
        {t("resumePay")}
      </button>
      <AppLink className={smallButton} href={orderDetailPath(orderId)}>
        {t("viewOrder")}
      </AppLink>
    </div>
  );
}

export function PaymentMethodChooser({ placement }: { placement: OrderPlacement }) {
  const t = useTexts("buy");
  const { dialogs } = placement;
  return (
    <section className="space-y-2.5" aria-label={t("payment")}>
      <div className="text-sm font-medium text-slate-700 dark:text-slate-300">{t("payment")}</div>
      {placement.form === "base" && <BaseSection placement={placement} />}
      {placement.form === "legacy" && (
        <FiatPicker placement={placement} label={t("paymentPickerName")} comingSoonTags={false} />
      )}
      {placement.form === "supplier" && <SupplierSection placement={placement} />}

      {dialogs.unpaidOrderId && (
        <UnpaidOrderNotice orderId={dialogs.unpaidOrderId} onReopen={dialogs.reopenPayment} />
      )}
      {placement.form !== "supplier" && <PaymentDialog {...dialogs.payment} onClose={dialogs.closePayment} />}
      {placement.form === "base" && (
        <LoginDialog
          isOpen={dialogs.loginOpen}
          onClose={dialogs.closeLogin}
          onSuccess={dialogs.onLoginSuccess}
        />
      )}
    </section>
  );
}
