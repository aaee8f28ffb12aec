import type { ReactNode } from "react";
import { useTexts } from "../core/i18n";
import { useCustomer } from "./customer-provider";
import { LoginForm } from "./LoginForm";
import { card, mutedText, skeletonBar } from "../shared/ui";

/** A card with placeholder bars, shown while a stored token's account loads. */
export function SkeletonCard({ rows = 3 }: { rows?: number }) {
  return (
    <div className={card} aria-busy="true" data-testid="skeleton">
      <div className="space-y-3">
        {Array.from({ length: rows }, (_, row) => (
          <div key={row} className={`${skeletonBar} h-5`} style={{ width: `${90 - row * 15}%` }} />
        ))}
      </div>
    </div>
  );
}

/** The login card: a heading, a line of text and the form. */
export function LoginCard({ heading, text }: { heading: string; text: string }) {
  return (
    <section className={`${card} mx-auto w-full max-w-md`}>
      <h2 className="m-0 text-lg font-semibold">{heading}</h2>
      <p className={`mt-1 mb-5 ${mutedText}`}>{text}</p>
      <LoginForm />
    </section>
  );
}

/** Its content for a logged-in customer; otherwise a skeleton while loading, else the login card. */
export function LoginGate({ children }: { children: ReactNode }) {
  const t = useTexts("account");
  const { isLoggedIn, isLoading } = useCustomer();
  if (isLoggedIn) return <>{children}</>;
  if (isLoading) return <SkeletonCard />;
  return <LoginCard heading={t("loginRequired")} text={t("loginSubtitle")} />;
}
