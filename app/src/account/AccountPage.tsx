import type { ComponentType } from "react";
import { LockIcon, LogoutIcon, ListIcon, ReceiptIcon, WalletIcon } from "../app/components/icons";
import { AppLink } from "../core/frame";
import { useTexts } from "../core/i18n";
import { formatUsd } from "../core/money";
import { UpdateCard } from "../core/update";
import { useRuntimeEnvironment } from "../core/use-runtime-environment";
import { useCustomer } from "./customer-provider";
import { LoginCard, SkeletonCard } from "./LoginGate";
import { MobileAccountPage } from "./MobileAccountPage";
import { headerBand } from "../shared/ui";
import { dangerButton } from "./ui";

interface Tile {
  href: string;
  title: string;
  text: string;
  Icon: ComponentType<{ className?: string }>;
}

/** The account page; the mobile app has its own form of it. */
export function AccountPage() {
  const { isMobileApp } = useRuntimeEnvironment();
  return isMobileApp ? <MobileAccountPage /> : <DesktopAccountPage />;
}

function DesktopAccountPage() {
  const t = useTexts("account");
  const { isLoggedIn, isLoading, email, balance, logout } = useCustomer();

  const tiles: Tile[] = [
    { href: "/account/recharge", title: t("recharge"), text: t("rechargeTitle"), Icon: WalletIcon },
    { href: "/account/ledger", title: t("ledger"), text: t("ledger"), Icon: ListIcon },
    { href: "/account/security", title: t("security"), text: t("securityDesc"), Icon: LockIcon },
    { href: "/orders/search", title: t("myOrders"), text: t("myOrders"), Icon: ReceiptIcon },
  ];

  return (
    <div data-page="account" className="mx-auto w-full max-w-5xl space-y-5">
      <header className={headerBand}>
        <div className="text-xs font-medium tracking-wide text-slate-300 uppercase">{t("title")}</div>
        {isLoggedIn ? (
          <>
            <div className="mt-2 truncate text-sm text-slate-300">{email}</div>
            <div className="mt-4 text-xs text-slate-400">{t("balance")}</div>
            <div className="mt-1 text-4xl font-bold tabular-nums">{formatUsd(balance)}</div>
          </>
        ) : (
          <>
            <h1 className="mt-2 mb-0 text-2xl font-bold">{t("title")}</h1>
            <p className="mt-1 mb-0 text-sm text-slate-300">{t("subtitle")}</p>
          </>
        )}
      </header>

      {isLoading ? (
        <SkeletonCard />
      ) : !isLoggedIn ? (
        <LoginCard heading={t("loginTitle")} text={t("loginSubtitle")} />
      ) : (
        <>
          <nav className="grid grid-cols-1 gap-4 sm:grid-cols-2 lg:grid-cols-4">
            {tiles.map(({ href, title, text, Icon }) => (
              <AppLink
                key={href}
                href={href}
                className="group rounded-2xl border border-slate-200 bg-white p-5 text-slate-900 no-underline shadow-sm transition hover:-translate-y-0.5 hover:border-blue-300 hover:shadow-md dark:border-slate-800 dark:bg-slate-900 dark:text-slate-100 dark:hover:border-blue-700"
              >
                <span className="flex h-10 w-10 items-center justify-center rounded-xl bg-blue-50 text-blue-600 dark:bg-blue-950 dark:text-blue-300">
                  <Icon className="h-5 w-5" />
                </span>
                <span className="mt-3 block text-base font-semibold">{title}</span>
                <span className="mt-1 block text-sm text-slate-500 dark:text-slate-400">{text}</span>
              </AppLink>
            ))}
          </nav>
          <div className="flex justify-end">
            <button type="button" className={dangerButton} onClick={logout}>
              <LogoutIcon />
              {t("logout")}
            </button>
          </div>
        </>
      )}

      <UpdateCard />
    </div>
  );
}
