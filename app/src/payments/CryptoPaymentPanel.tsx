import { useEffect, useMemo, useState } from "react";
import { useTexts } from "../core/i18n";
import { copyWithToast } from "../shared/clipboard";
import { mutedText, smallButton } from "../shared/ui";
import { countdownText, isCountdownUrgent, useCountdown } from "./countdown";
import { decimalText, type CryptoPaymentInfo } from "./crypto-payment";
import { paymentUri } from "./payment-uri";
import { drawCryptoQr } from "./wechat-qr";

export interface CryptoPaymentPanelProps {
  isOpen: boolean;
  cryptoInfo: CryptoPaymentInfo | null;
  /** Shown before " ≈ ": the amount in the buyer's terms. */
  priceLine: string;
}

function CryptoQrCode({ uri }: { uri: string | null }) {
  const pay = useTexts("pay");
  const [drawn, setDrawn] = useState<{ uri: string; image: string } | null>(null);
  useEffect(() => {
    if (!uri) return;
    let current = true;
    // A code that cannot be generated leaves the placeholder; address and amount stay usable.
    drawCryptoQr(uri).then(
      (image) => current && setDrawn({ uri, image }),
      () => {},
    );
    return () => {
      current = false;
    };
  }, [uri]);
  const image = drawn && drawn.uri === uri ? drawn.image : null;
  return (
    <div className="flex h-56 w-56 items-center justify-center rounded-2xl bg-white p-2 shadow-sm ring-1 ring-slate-200 dark:ring-slate-700">
      {image ? (
        <img src={image} alt={pay("qrAlt")} width={208} height={208} className="h-52 w-52" />
      ) : (
        <span className="text-sm text-slate-400">{pay("generatingQr")}</span>
      )}
    </div>
  );
}

function CopyRow({ label, value, copied }: { label: string; value: string; copied: string }) {
  const pay = useTexts("pay");
  return (
    <div className="space-y-1">
      <div className={`text-xs ${mutedText}`}>{label}</div>
      <div className="flex items-start gap-2">
        <code className="min-w-0 flex-1 font-mono text-[13px] break-all text-slate-800 dark:text-slate-100">
          {value}
        </code>
        <button type="button" className={smallButton} onClick={() => void copyWithToast(value, copied)}>
          {pay("copy")}
        </button>
      </div>
    </div>
  );
}

/** The transfer to make: amount, countdown, code, address and memo. */
export function CryptoPaymentPanel({ isOpen, cryptoInfo, priceLine }: CryptoPaymentPanelProps) {
  const pay = useTexts("pay");
  const start = useMemo(() => (cryptoInfo ? { seconds: cryptoInfo.remainingSeconds } : null), [cryptoInfo]);
  const left = useCountdown(start, isOpen);
  const code = cryptoInfo?.currency ? cryptoInfo.currency.toUpperCase() : "CRYPTO";
  const uri = cryptoInfo ? paymentUri(cryptoInfo.currency, cryptoInfo.address, cryptoInfo.amount) : null;
  const amount = cryptoInfo ? decimalText(cryptoInfo.amount) : "";

  return (
    <div className="flex flex-col items-center gap-3">
      <div className="text-center text-2xl font-bold tabular-nums">
        {cryptoInfo ? `${amount} ${code}` : "..."}
      </div>
      {cryptoInfo && (
        <div
          data-urgent={isCountdownUrgent(left) || undefined}
          className={
            isCountdownUrgent(left)
              ? "rounded-full bg-red-50 px-3 py-1 text-sm font-medium text-red-600 tabular-nums dark:bg-red-950/50 dark:text-red-300"
              : "rounded-full bg-blue-50 px-3 py-1 text-sm font-medium text-blue-700 tabular-nums dark:bg-blue-950/50 dark:text-blue-300"
          }
        >
          {pay("countdown", { time: countdownText(left) })}
        </div>
      )}
      <CryptoQrCode uri={uri} />
      {cryptoInfo && (
        <div className="w-full space-y-3 rounded-xl border border-slate-200 bg-slate-50 p-3 dark:border-slate-700 dark:bg-slate-800/60">
          <CopyRow label={pay("address")} value={cryptoInfo.address} copied={pay("addressCopied")} />
          {cryptoInfo.memo && <CopyRow label={pay("memo")} value={cryptoInfo.memo} copied={pay("copied")} />}
        </div>
      )}
      {cryptoInfo && <p className={`m-0 ${mutedText}`}>{`${priceLine} ≈ ${amount} ${code}`}</p>}
    </div>
  );
}
