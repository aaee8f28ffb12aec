import * as Dialog from "@radix-ui/react-dialog";
import { useLayoutEffect, useRef } from "react";
import { useTexts } from "../core/i18n";
import { formatYuan } from "../core/money";
import { conversionTexts, type PriceConversion } from "./conversion";
import { mutedText } from "../shared/ui";
import { CryptoPaymentPanel } from "./CryptoPaymentPanel";
import { usesCryptoLayout, type CryptoPaymentInfo } from "./crypto-payment";
import type { PaymentMethod } from "./payment-method";
import { WechatQrPanel } from "./WechatQrPanel";

export interface PaymentDialogProps {
  isOpen: boolean;
  onClose(): void;
  /** The payment method; crypto and WeChat Pay each have their layout. */
  payment: PaymentMethod;
  /** Yuan. */
  price: number;
  /** Replaces "¥" + price in the crypto line (the recharge page shows dollars). */
  priceText?: string;
  /** The service's QR code image; empty until the service has answered. */
  qrCodeUrl: string;
  /** The WeChat Pay link the QR code encodes. */
  payUrl: string | null;
  /** Names a saved QR code. */
  orderId?: string;
  cryptoInfo: CryptoPaymentInfo | null;
  cryptoHint?: string;
  wechatHint?: string;
  /** The dollar amount the yuan price was converted from, shown with its rate. */
  conversion?: PriceConversion;
}

/**
 * Shows how to pay an order or a recharge: the WeChat Pay QR code, or the
 * crypto transfer with its own code and countdown. Its owner feeds it the
 * details, watches the payment and closes it.
 */
export function PaymentDialog(props: PaymentDialogProps) {
  const { isOpen, onClose, payment, price, cryptoInfo } = props;
  const buy = useTexts("buy");
  const pay = useTexts("pay");
  const crypto = usesCryptoLayout(payment, cryptoInfo);
  const code = cryptoInfo?.currency ? cryptoInfo.currency.toUpperCase() : "CRYPTO";
  // The control that opened the dialog, taken before focus moves in: it may be
  // disabled while the dialog is open, so focus returns once it is usable again.
  const opener = useRef<HTMLElement | null>(null);
  useLayoutEffect(() => {
    if (isOpen && document.activeElement instanceof HTMLElement) opener.current = document.activeElement;
  }, [isOpen]);
  const returnFocus = (event: Event) => {
    const target = opener.current;
    if (!target?.isConnected) return;
    event.preventDefault();
    requestAnimationFrame(() => target.focus());
  };

  return (
    <Dialog.Root open={isOpen} onOpenChange={(open) => !open && onClose()}>
      <Dialog.Portal>
        <Dialog.Overlay className="fixed inset-0 z-[60] bg-slate-950/50 backdrop-blur-[2px]" />
        <Dialog.Content
          aria-describedby={undefined}
          onCloseAutoFocus={returnFocus}
          data-layout={crypto ? "crypto" : "wechat"}
          className="fixed top-1/2 left-1/2 z-[61] max-h-[92vh] w-[min(92vw,380px)] -translate-x-1/2 -translate-y-1/2 overflow-y-auto rounded-2xl border border-slate-200 bg-white p-5 text-slate-900 shadow-xl outline-none dark:border-slate-800 dark:bg-slate-900 dark:text-slate-100"
        >
          {crypto ? (
            <>
              <Dialog.Title className="m-0 mb-3 flex items-center justify-center gap-2 text-base font-semibold">
                <span
                  aria-hidden="true"
                  className="flex h-7 w-7 items-center justify-center rounded-full bg-emerald-500 text-sm font-bold text-white"
                >
                  ₮
                </span>
                {cryptoInfo?.network ? `${code} · ${cryptoInfo.network}` : code}
              </Dialog.Title>
              <CryptoPaymentPanel
                isOpen={isOpen}
                cryptoInfo={cryptoInfo}
                priceLine={props.priceText ?? formatYuan(price)}
              />
              <p className={`m-0 mt-3 text-center ${mutedText}`}>{props.cryptoHint ?? buy("usdtConfirm")}</p>
            </>
          ) : (
            <>
              <Dialog.Title className="m-0 text-center text-base font-semibold">
                {buy("scanPay")}
              </Dialog.Title>
              <div className="mt-1 mb-4 text-center text-3xl font-bold text-[#07c160] tabular-nums">
                {formatYuan(price)}
              </div>
              {props.conversion && props.conversion.usd > 0 && (
                <p data-testid="price-conversion" className={`m-0 -mt-3 mb-4 text-center ${mutedText}`}>
                  {buy("conversionLine", conversionTexts(props.conversion))}
                </p>
              )}
              {props.qrCodeUrl ? (
                <WechatQrPanel qrCodeUrl={props.qrCodeUrl} payUrl={props.payUrl} orderId={props.orderId} />
              ) : (
                <div
                  className="flex h-52 items-center justify-center text-sm text-slate-400"
                  aria-busy="true"
                >
                  {pay("loading")}
                </div>
              )}
              <p className={`m-0 mt-3 text-center ${mutedText}`}>{props.wechatHint ?? buy("payComplete")}</p>
            </>
          )}
          <Dialog.Close
            aria-label="Close"
            className="absolute top-3 right-3 flex h-8 w-8 cursor-pointer items-center justify-center rounded-full border-0 bg-transparent text-lg text-slate-400 hover:bg-slate-100 hover:text-slate-600 dark:hover:bg-slate-800 dark:hover:text-slate-200"
          >
            ×
          </Dialog.Close>
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
