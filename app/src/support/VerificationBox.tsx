import { useState, type FormEvent } from "react";
import { useTexts } from "../core/i18n";
import type { VerificationInput } from "./use-chat-conversation";

interface VerificationBoxProps {
  onClose: () => void;
  requestEmailCode: () => Promise<string | null>;
  verify: (input: VerificationInput) => Promise<void>;
  onVerified: () => void;
}

/** Asks the buyer to prove who they are: one of their order numbers, or a code sent to their e-mail. */
export function VerificationBox({ onClose, requestEmailCode, verify, onVerified }: VerificationBoxProps) {
  const t = useTexts("support");
  const [mode, setMode] = useState<"order" | "code">("order");
  const [value, setValue] = useState("");
  const [error, setError] = useState("");
  const [codeEmail, setCodeEmail] = useState<string | null>(null);
  const [requestingCode, setRequestingCode] = useState(false);
  const [checking, setChecking] = useState(false);

  const switchToCode = async () => {
    if (requestingCode) return;
    setRequestingCode(true);
    try {
      setCodeEmail(await requestEmailCode());
      setMode("code");
      setValue("");
      setError("");
    } catch {
      setError(t("verifyCodeFail"));
    } finally {
      setRequestingCode(false);
    }
  };

  const switchToOrder = () => {
    setMode("order");
    setValue("");
    setError("");
  };

  const submit = async (event?: FormEvent) => {
    event?.preventDefault();
    const entered = value.trim();
    if (!entered || checking) return;
    setChecking(true);
    try {
      await verify(mode === "order" ? { orderId: entered } : { code: entered });
      setMode("order");
      setValue("");
      setError("");
      setCodeEmail(null);
      onVerified();
    } catch {
      setError(t("verifyMismatch"));
    } finally {
      setChecking(false);
    }
  };

  const hint = mode === "code" && codeEmail ? t("verifyCodeSent", { email: codeEmail }) : t("verifyHint");
  const linkClass =
    "text-xs font-medium text-amber-700 underline-offset-2 hover:underline disabled:opacity-50 dark:text-amber-300";

  return (
    <form
      onSubmit={(event) => void submit(event)}
      aria-label={t("verifyTitle")}
      className="mx-3 mb-2 rounded-xl border border-amber-300 bg-amber-50 p-3 text-amber-900 dark:border-amber-700/70 dark:bg-amber-950/40 dark:text-amber-100"
    >
      <div className="mb-1 flex items-center justify-between">
        <strong className="text-sm">{t("verifyTitle")}</strong>
        <button
          type="button"
          onClick={onClose}
          className="rounded px-1.5 text-xs text-amber-700 hover:bg-amber-100 dark:text-amber-300 dark:hover:bg-amber-900/50"
        >
          {t("verifyClose")}
        </button>
      </div>
      <p className="mb-2 text-xs leading-relaxed">{hint}</p>
      <div className="flex gap-2">
        <input
          value={value}
          onChange={(event) => setValue(event.target.value)}
          placeholder={mode === "order" ? t("verifyOrderPh") : t("verifyCodePh")}
          inputMode={mode === "code" ? "numeric" : undefined}
          autoComplete={mode === "code" ? "one-time-code" : "off"}
          className="min-w-0 flex-1 rounded-lg border border-amber-300 bg-white px-2 py-1.5 text-sm text-slate-900 outline-none focus:border-amber-500 dark:border-amber-700 dark:bg-slate-900 dark:text-slate-100"
        />
        <button
          type="submit"
          disabled={!value.trim() || checking}
          className="rounded-lg bg-amber-500 px-3 py-1.5 text-sm font-medium text-white hover:bg-amber-600 disabled:opacity-50 dark:text-slate-950"
        >
          {t("verifySubmit")}
        </button>
      </div>
      {error && (
        <p role="alert" className="mt-1.5 text-xs text-rose-600 dark:text-rose-400">
          {error}
        </p>
      )}
      <div className="mt-2">
        {mode === "order" ? (
          <button
            type="button"
            onClick={() => void switchToCode()}
            disabled={requestingCode}
            className={linkClass}
          >
            {t("verifyUseCode")}
          </button>
        ) : (
          <button type="button" onClick={switchToOrder} className={linkClass}>
            {t("verifyUseOrder")}
          </button>
        )}
      </div>
    </form>
  );
}
