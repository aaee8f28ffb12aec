import type { ReactNode } from "react";
import { AppLink } from "../core/frame";
import { useTexts } from "../core/i18n";
import { LoginGate } from "./LoginGate";
import { headerBand } from "../shared/ui";

/** An account page: the dark band with the way back and the title, then the content behind the login gate. */
export function AccountSubpage({
  page,
  title,
  children,
}: {
  page: string;
  title: string;
  children: ReactNode;
}) {
  const t = useTexts("account");
  return (
    <div data-page={page} className="mx-auto w-full max-w-3xl space-y-5">
      <header className={headerBand}>
        <AppLink href="/account" className="text-sm text-slate-300 no-underline hover:text-white">
          {`← ${t("backToAccount")}`}
        </AppLink>
        <h1 className="mt-2 mb-0 text-2xl font-bold">{title}</h1>
      </header>
      <LoginGate>{children}</LoginGate>
    </div>
  );
}
