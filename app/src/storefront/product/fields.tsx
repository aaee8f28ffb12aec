import { useId, type ReactNode } from "react";
import { useTexts } from "../../core/i18n";
import { isValidEmail, rememberEmail } from "../../shared/customer-email";
import { ErrorLine, FieldLabel, inputClass } from "./ui";

/**
 * The delivery e-mail: a logged-in customer's account e-mail shown read-only,
 * else an input whose valid entries are remembered for the next visit.
 */
export function EmailField({
  value,
  onChange,
  accountEmail,
}: {
  value: string;
  onChange(text: string): void;
  accountEmail: string | undefined;
}) {
  const t = useTexts("buy");
  const id = useId();
  const invalid = value !== "" && !isValidEmail(value);

  return (
    <div>
      <FieldLabel htmlFor={accountEmail ? undefined : id}>{t("email")}</FieldLabel>
      {accountEmail ? (
        <div className="rounded-lg border border-emerald-200 bg-emerald-50 px-3 py-2 text-sm dark:border-emerald-900 dark:bg-emerald-950/40">
          <div className="flex items-center gap-2 font-medium text-slate-900 dark:text-slate-100">
            <span aria-hidden className="text-emerald-600 dark:text-emerald-400">
              ✓
            </span>
            <span className="truncate">{accountEmail}</span>
          </div>
          <div className="mt-0.5 text-xs text-emerald-700 dark:text-emerald-400">
            {t("emailLoggedInHint")}
          </div>
        </div>
      ) : (
        <>
          <input
            id={id}
            type="email"
            autoComplete="email"
            className={inputClass}
            placeholder={t("emailPlaceholder")}
            value={value}
            aria-invalid={invalid || undefined}
            onChange={(event) => {
              onChange(event.target.value);
              rememberEmail(event.target.value);
            }}
          />
          {invalid && <ErrorLine>{t("errorInvalidEmail")}</ErrorLine>}
        </>
      )}
    </div>
  );
}

/** A quantity input with its label, an optional hint and the message of a broken rule. */
export function QuantityField({
  value,
  onChange,
  min,
  step,
  max,
  hint,
  error,
}: {
  value: string;
  onChange(text: string): void;
  min: number;
  step?: number;
  max?: number;
  hint?: ReactNode;
  error?: ReactNode;
}) {
  const t = useTexts("buy");
  const id = useId();
  return (
    <div>
      <FieldLabel htmlFor={id}>{t("quantity")}</FieldLabel>
      <input
        id={id}
        type="number"
        inputMode="numeric"
        className={inputClass}
        min={min}
        step={step}
        max={max}
        value={value}
        aria-invalid={!!error || undefined}
        onChange={(event) => onChange(event.target.value)}
      />
      {hint && <p className="mt-1.5 text-xs text-slate-500 dark:text-slate-400">{hint}</p>}
      {error && <ErrorLine>{error}</ErrorLine>}
    </div>
  );
}
