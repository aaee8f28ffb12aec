import { useState, type InputHTMLAttributes, type KeyboardEvent, type ReactNode } from "react";
import { EyeIcon, EyeOffIcon, SpinnerIcon } from "../app/components/icons";
import { useTexts } from "../core/i18n";
import { filterCodeInput } from "./login-rules";
import { input } from "../shared/ui";
import { primaryButton } from "./ui";

type FieldProps = Omit<InputHTMLAttributes<HTMLInputElement>, "value" | "onChange" | "placeholder"> & {
  value: string;
  onValueChange(value: string): void;
  /** Shown as the placeholder and read as the field's name. */
  label: string;
  /** Called on Enter. */
  onEnter?(): void;
};

function enterHandler(onEnter: (() => void) | undefined) {
  return (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key !== "Enter" || event.nativeEvent.isComposing) return;
    event.preventDefault();
    onEnter?.();
  };
}

export function TextField({ value, onValueChange, label, onEnter, className = "", ...props }: FieldProps) {
  return (
    <input
      {...props}
      placeholder={label}
      aria-label={label}
      className={`${input} ${className}`}
      value={value}
      onChange={(event) => onValueChange(event.target.value)}
      onKeyDown={enterHandler(onEnter)}
    />
  );
}

export function EmailField(props: FieldProps) {
  return <TextField type="email" inputMode="email" autoComplete="email" spellCheck={false} {...props} />;
}

/** Digits only, at most six, centred with wide spacing and a numeric keyboard. */
export function CodeField({ onValueChange, className = "", ...props }: FieldProps) {
  return (
    <TextField
      inputMode="numeric"
      autoComplete="one-time-code"
      className={`text-center font-mono text-lg tracking-[0.5em] ${className}`}
      {...props}
      onValueChange={(text) => onValueChange(filterCodeInput(text))}
    />
  );
}

/** A password with a show/hide button at its right edge. */
export function PasswordField({ className = "", ...props }: FieldProps) {
  const t = useTexts("account");
  const [shown, setShown] = useState(false);
  return (
    <div className="relative">
      <TextField {...props} type={shown ? "text" : "password"} className={`pr-11 ${className}`} />
      <button
        type="button"
        className="absolute inset-y-0 right-0 flex w-11 items-center justify-center rounded-r-xl border-0 bg-transparent text-slate-400 hover:text-slate-600 dark:text-slate-500 dark:hover:text-slate-300"
        aria-label={shown ? t("hidePassword") : t("showPassword")}
        title={shown ? t("hidePassword") : t("showPassword")}
        onClick={() => setShown((value) => !value)}
      >
        {shown ? <EyeOffIcon /> : <EyeIcon />}
      </button>
    </div>
  );
}

/** The form's full-width submit button; while its request is pending it spins and takes no presses. */
export function SubmitButton({
  pending,
  disabled,
  onPress,
  children,
}: {
  pending: boolean;
  disabled: boolean;
  onPress(): void;
  children: ReactNode;
}) {
  return (
    <button
      type="button"
      className={`${primaryButton} w-full`}
      disabled={disabled || pending}
      onClick={onPress}
    >
      {pending && <SpinnerIcon />}
      {children}
    </button>
  );
}
