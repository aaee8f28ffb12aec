import type { CSSProperties, ReactNode } from "react";
import { Spinner } from "../../app/components/icons";

// Small building blocks shared by the purchase forms.

export function Card({ children, className = "" }: { children: ReactNode; className?: string }) {
  return (
    <section
      className={
        "rounded-2xl border border-slate-200 bg-white p-5 text-slate-900 shadow-sm " +
        "dark:border-slate-800 dark:bg-slate-900 dark:text-slate-100 " +
        className
      }
    >
      {children}
    </section>
  );
}

export function CardHeading({ children }: { children: ReactNode }) {
  return <h2 className="mb-3 text-base font-semibold">{children}</h2>;
}

export function FieldLabel({ children, htmlFor }: { children: ReactNode; htmlFor?: string }) {
  return (
    <label htmlFor={htmlFor} className="mb-1.5 block text-sm font-medium text-slate-700 dark:text-slate-300">
      {children}
    </label>
  );
}

export function ErrorLine({ children }: { children: ReactNode }) {
  return (
    <p role="alert" className="mt-1.5 text-sm text-rose-600 dark:text-rose-400">
      {children}
    </p>
  );
}

export function Badge({
  children,
  tone = "blue",
}: {
  children: ReactNode;
  tone?: "blue" | "green" | "slate";
}) {
  const tones = {
    blue: "bg-blue-50 text-blue-700 dark:bg-blue-950 dark:text-blue-300",
    green: "bg-emerald-50 text-emerald-700 dark:bg-emerald-950 dark:text-emerald-300",
    slate: "bg-slate-100 text-slate-600 dark:bg-slate-800 dark:text-slate-300",
  };
  return (
    <span
      className={`inline-flex items-center rounded-full px-2.5 py-0.5 text-xs font-medium ${tones[tone]}`}
    >
      {children}
    </span>
  );
}

/** A former price, struck through. */
export function FormerPrice({ children }: { children: ReactNode }) {
  return <s className="text-xs text-slate-600 dark:text-slate-400">{children}</s>;
}

export function Skeleton({ className, style }: { className: string; style?: CSSProperties }) {
  return (
    <div
      aria-hidden
      className={`animate-pulse rounded-lg bg-slate-200 dark:bg-slate-800 ${className}`}
      style={style}
    />
  );
}

export const inputClass =
  "w-full rounded-lg border border-slate-200 bg-white px-3 py-2 text-sm text-slate-900 outline-none " +
  "placeholder:text-slate-400 focus:border-blue-500 focus:ring-2 focus:ring-blue-500/20 " +
  "dark:border-slate-700 dark:bg-slate-950 dark:text-slate-100 dark:placeholder:text-slate-500 " +
  "dark:focus:border-blue-400 aria-invalid:border-rose-500 dark:aria-invalid:border-rose-400";

export function SubmitButton({
  children,
  disabled,
  loading,
  onClick,
  className = "",
}: {
  children: ReactNode;
  disabled?: boolean;
  loading?: boolean;
  onClick(): void;
  className?: string;
}) {
  return (
    <button
      type="button"
      data-submit=""
      disabled={disabled || loading}
      aria-busy={loading || undefined}
      onClick={onClick}
      className={
        "inline-flex items-center justify-center gap-2 rounded-xl bg-blue-600 px-5 py-3 text-sm font-semibold " +
        "text-white shadow-sm transition-colors hover:bg-blue-700 disabled:cursor-not-allowed disabled:opacity-50 " +
        "dark:bg-blue-600 dark:hover:bg-blue-500 " +
        className
      }
    >
      {loading && <Spinner />}
      {children}
    </button>
  );
}
