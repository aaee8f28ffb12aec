// What orders and the wallet use from payments: the payment dialog, the
// crypto currency picker and the rules of the payment methods.
export { cryptoPaymentInfoOf, type CryptoPaymentInfo } from "./crypto-payment";
export { CurrencyPicker } from "./CurrencyPicker";
export {
  belowEveryMinimum,
  cryptoBlocked,
  DEFAULT_PAY_CURRENCY,
  isBelowMinimum,
  PAY_OPTIONS_FRESH_MS,
  type PayOptionGroup,
} from "./pay-options";
export { PaymentDialog, type PaymentDialogProps } from "./PaymentDialog";
export { conversionTexts, type PriceConversion } from "./conversion";
export { AlipayBadge, RoundBadge, WechatIcon } from "./payment-icons";
export {
  INITIAL_PAYMENT_METHOD,
  isFiatMethod,
  ORDER_PAYMENT,
  paymentMethodOf,
  RECHARGE_PAY_METHOD,
  rechargeMethodOf,
  SUPPLIER_PAYMENT_SYSTEMS,
  type FiatMethod,
  type OrderForm,
  type PaymentMethod,
  type RechargeMethod,
  type SupplierPaymentSystem,
} from "./payment-method";
