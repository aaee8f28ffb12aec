import { useCallback, type ComponentType, type ReactNode } from "react";
import {
  ChevronIcon,
  HeadsetIcon,
  ListIcon,
  LockIcon,
  PersonIcon,
  ReceiptIcon,
} from "../app/components/icons";
import { AppLink, TOGGLE_SUPPORT_EVENT } from "../core/frame";
import { useTexts } from "../core/i18n";
import { formatUsd } from "../core/money";
import { rpcQueryKey, useRpcContext, useRpcUtils } from "../core/rpc";
import { checkForUpdate, UpdateCard } from "../core/update";
import { useUnreadCount } from "../shared/unread-counter";
import { useCustomer } from "./customer-provider";
import { LoginCard } from "./LoginGate";
import { PullToRefresh } from "./PullToRefresh";
import { card, skeletonBar } from "../shared/ui";
import { dangerButton } from "./ui";

const row =
  "flex w-full items-center gap-3 border-0 border-b border-slate-100 bg-transparent px-4 py-3.5 text-left text-[15px] text-slate-800 no-underline last:border-b-0 active:bg-slate-50 dark:border-slate-800 dark:text-slate-100 dark:active:bg-slate-800";

function RowContent({ Icon, label, dot }: { Icon: ComponentType; label: string; dot?: boolean }) {
  return (
    <>
      <span className="text-slate-500 dark:text-slate-400">
        <Icon />
      </span>
      <span className="flex-1">{label}</span>
      {dot && <span className="h-2 w-2 rounded-full bg-red-500" data-testid="unread-dot" />}
      <ChevronIcon direction="right" className="text-slate-300 dark:text-slate-600" />
    </>
  );
}

/** The account page inside the mobile app: pull down to refresh the account, chat and update check. */
export function MobileAccountPage() {
  const utils = useRpcUtils();
  const { queryClient } = useRpcContext();
  const refresh = useCallback(
    () =>
      Promise.allSettled([
        utils.account.me.invalidate(),
        queryClient.invalidateQueries({ queryKey: rpcQueryKey("customerService.poll") }),
        checkForUpdate(),
      ]),
    [utils, queryClient],
  );
  return (
    <div data-page="account">
      <PullToRefresh onRefresh={refresh}>
        <MobileAccountContent />
      </PullToRefresh>
    </div>
  );
}

function MobileAccountContent() {
  const t = useTexts("account");
  const { isLoggedIn, isLoading, email, balance, logout } = useCustomer();
  const unread = useUnreadCount();

  let body: ReactNode;
  if (isLoading) {
    body = (
      <div className="space-y-4" aria-busy="true" data-testid="skeleton">
        <div className={`${skeletonBar} h-36 rounded-2xl`} />
        <div className={`${skeletonBar} h-52 rounded-2xl`} />
      </div>
    );
  } else if (!isLoggedIn) {
    body = <LoginCard heading={t("loginTitle")} text={t("loginSubtitle")} />;
  } else {
    body = (
      <>
        <section className={card}>
          <div className="flex items-center gap-3">
            <span className="flex h-12 w-12 shrink-0 items-center justify-center rounded-full bg-blue-50 text-blue-600 dark:bg-blue-950 dark:text-blue-300">
              <PersonIcon className="h-6 w-6" />
            </span>
            <div className="min-w-0">
              <div className="truncate text-base font-semibold">{email}</div>
              <div className="mt-0.5 flex items-center gap-1.5 text-xs text-slate-500 dark:text-slate-400">
                <span className="h-2 w-2 rounded-full bg-emerald-500" />
                {t("loggedIn")}
              </div>
            </div>
          </div>
          <div className="mt-5 flex items-end justify-between gap-3">
            <div>
              <div className="text-xs text-slate-500 dark:text-slate-400">{t("balance")}</div>
              <div className="mt-1 text-3xl font-bold tabular-nums">{formatUsd(balance)}</div>
            </div>
            <AppLink
              href="/account/recharge"
              className="rounded-full bg-blue-600 px-5 py-2 text-sm font-semibold text-white no-underline active:bg-blue-700 dark:bg-blue-600"
            >
              {t("recharge")}
            </AppLink>
          </div>
        </section>

        <nav className="overflow-hidden rounded-2xl border border-slate-200 bg-white dark:border-slate-800 dark:bg-slate-900">
          <AppLink href="/orders/search" className={row}>
            <RowContent Icon={ReceiptIcon} label={t("myOrders")} />
          </AppLink>
          <AppLink href="/account/ledger" className={row}>
            <RowContent Icon={ListIcon} label={t("ledger")} />
          </AppLink>
          <AppLink href="/account/security" className={row}>
            <RowContent Icon={LockIcon} label={t("security")} />
          </AppLink>
          <button
            type="button"
            className={row}
            onClick={() => window.dispatchEvent(new Event(TOGGLE_SUPPORT_EVENT))}
          >
            <RowContent Icon={HeadsetIcon} label={t("contactSupport")} dot={unread > 0} />
          </button>
        </nav>

        <button type="button" className={`${dangerButton} h-11 w-full rounded-xl`} onClick={logout}>
          {t("logout")}
        </button>
      </>
    );
  }

  return (
    <div className="space-y-4 pb-4">
      {body}
      {!isLoading && <UpdateCard />}
    </div>
  );
}
