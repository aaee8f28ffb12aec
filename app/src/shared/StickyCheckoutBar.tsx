import { useEffect, type ReactNode } from "react";
import { Spinner } from "../app/components/icons";
import { raiseStickyCheckoutBar } from "../core/frame";
import { useRuntimeEnvironment } from "../core/use-runtime-environment";

export interface StickyCheckoutBarProps {
  /** A line about what is bought; without it the bar shows the total label there. */
  context?: ReactNode;
  total: ReactNode;
  totalLabel?: string;
  submitLabel: ReactNode;
  disabled?: boolean;
  loading?: boolean;
  onSubmit(): void;
}

/**
 * The mobile app's fixed bottom bar with the total and the submit button; it
 * replaces the page's own submit button there and hides the tab bar while shown.
 * Elsewhere it draws nothing.
 */
export function StickyCheckoutBar(props: StickyCheckoutBarProps) {
  const { isMobileApp } = useRuntimeEnvironment();
  return isMobileApp ? <ShownBar {...props} /> : null;
}

function ShownBar({
  context,
  total,
  totalLabel,
  submitLabel,
  disabled,
  loading,
  onSubmit,
}: StickyCheckoutBarProps) {
  useEffect(() => raiseStickyCheckoutBar(), []);

  return (
    <>
      {/* Room at the end of the page so that the bar hides nothing. */}
      <div aria-hidden className="h-24" />
      <div
        className="fixed inset-x-0 bottom-0 z-40 border-t border-slate-200 bg-white/95 backdrop-blur dark:border-slate-800 dark:bg-slate-900/95"
        style={{ paddingBottom: "var(--safe-bottom)" }}
        data-sticky-checkout-bar=""
      >
        <div className="flex items-center gap-3 px-4 py-3">
          <div className="min-w-0 flex-1">
            <div className="truncate text-xs text-slate-500 dark:text-slate-400">{context ?? totalLabel}</div>
            <div className="truncate text-lg font-bold text-slate-900 dark:text-slate-100">
              {context != null && totalLabel && (
                <span className="mr-1 text-xs font-normal text-slate-500 dark:text-slate-400">
                  {totalLabel}
                </span>
              )}
              {total}
            </div>
          </div>
          <button
            type="button"
            disabled={disabled || loading}
            aria-busy={loading || undefined}
            onClick={onSubmit}
            className="inline-flex shrink-0 items-center gap-2 rounded-xl bg-blue-600 px-5 py-3 text-sm font-semibold text-white disabled:opacity-50 dark:bg-blue-600"
          >
            {loading && <Spinner />}
            {submitLabel}
          </button>
        </div>
      </div>
    </>
  );
}
