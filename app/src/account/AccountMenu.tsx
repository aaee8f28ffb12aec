import * as Popover from "@radix-ui/react-popover";
import { useState, type ComponentType, type ReactNode } from "react";
import {
  ChevronIcon,
  ListIcon,
  LockIcon,
  LogoutIcon,
  PersonIcon,
  ReceiptIcon,
} from "../app/components/icons";
import { AppLink } from "../core/frame";
import { useTexts } from "../core/i18n";
import { formatUsd } from "../core/money";
import { useCustomer } from "./customer-provider";
import { LoginDialog } from "./LoginDialog";

const pill =
  "inline-flex h-9 max-w-full cursor-pointer items-center gap-2 rounded-full border border-slate-200 bg-white px-3 text-sm font-medium text-slate-700 transition-colors hover:bg-slate-50 dark:border-slate-700 dark:bg-slate-900 dark:text-slate-200 dark:hover:bg-slate-800";

const entry =
  "flex items-center gap-2.5 rounded-lg px-3 py-2 text-sm text-slate-700 no-underline hover:bg-slate-100 dark:text-slate-200 dark:hover:bg-slate-800";

const rule = <hr className="my-1.5 border-0 border-t border-slate-200 dark:border-slate-800" />;

export interface AccountMenuProps {
  /** "up" at the foot of the desktop sidebar; "down" opens below, aligned to the button's right edge. */
  direction?: "up" | "down";
  /** Icon only, for the collapsed sidebar. */
  compact?: boolean;
}

/** The customer's entry in the frame: a login button, or the balance with a menu of account pages. */
export function AccountMenu({ direction = "up", compact = false }: AccountMenuProps) {
  const t = useTexts("account");
  const { isLoggedIn, balance, email, refetch, logout } = useCustomer();
  const [loginOpen, setLoginOpen] = useState(false);
  const [open, setOpen] = useState(false);

  if (!isLoggedIn) {
    return (
      <>
        <button
          type="button"
          className={pill}
          aria-label={compact ? t("login") : undefined}
          title={compact ? t("login") : undefined}
          onClick={() => setLoginOpen(true)}
        >
          <PersonIcon />
          {!compact && <span>{t("login")}</span>}
        </button>
        <LoginDialog isOpen={loginOpen} onClose={() => setLoginOpen(false)} onSuccess={refetch} />
      </>
    );
  }

  const close = () => setOpen(false);
  const link = (href: string, label: string, Icon: ComponentType, extra?: ReactNode) => (
    <AppLink href={href} className={entry} onClick={close}>
      <Icon />
      <span className="flex-1">{label}</span>
      {extra}
    </AppLink>
  );

  return (
    <Popover.Root open={open} onOpenChange={setOpen}>
      <Popover.Trigger className={pill} aria-label={compact ? t("title") : undefined}>
        <PersonIcon />
        {!compact && (
          <>
            <span className="truncate tabular-nums">{formatUsd(balance)}</span>
            <ChevronIcon className={`shrink-0 transition-transform ${open ? "rotate-180" : ""}`} />
          </>
        )}
      </Popover.Trigger>
      <Popover.Portal>
        <Popover.Content
          side={direction === "up" ? "top" : "bottom"}
          align={direction === "up" ? "start" : "end"}
          sideOffset={8}
          className="z-[55] w-[272px] rounded-2xl border border-slate-200 bg-white p-2 text-slate-900 shadow-xl outline-none dark:border-slate-800 dark:bg-slate-900 dark:text-slate-100"
        >
          <AppLink
            href="/account"
            onClick={close}
            className="block rounded-lg px-3 py-2 text-inherit no-underline hover:bg-slate-100 dark:hover:bg-slate-800"
          >
            <span className="block text-xs text-slate-500 dark:text-slate-400">{t("title")}</span>
            <span className="block truncate text-sm font-medium">{email}</span>
          </AppLink>
          <div className="mx-1 my-1.5 rounded-xl bg-slate-50 p-3 dark:bg-slate-950">
            <div className="text-xs text-slate-500 dark:text-slate-400">{t("balance")}</div>
            <div className="mt-0.5 flex items-center justify-between gap-2">
              <span className="text-2xl font-semibold tabular-nums">{formatUsd(balance)}</span>
              <AppLink
                href="/account/recharge"
                onClick={close}
                className="rounded-full bg-blue-600 px-3 py-1.5 text-xs font-semibold text-white no-underline hover:bg-blue-700 dark:bg-blue-600 dark:hover:bg-blue-500"
              >
                {t("recharge")}
              </AppLink>
            </div>
          </div>
          {rule}
          {link("/account/ledger", t("ledger"), ListIcon)}
          {link("/orders/search", t("myOrders"), ReceiptIcon)}
          {link("/account/security", t("security"), LockIcon)}
          {rule}
          <button
            type="button"
            className={`${entry} w-full cursor-pointer border-0 bg-transparent text-left text-red-600 dark:text-red-400`}
            onClick={() => {
              close();
              logout();
            }}
          >
            <LogoutIcon />
            <span>{t("logout")}</span>
          </button>
        </Popover.Content>
      </Popover.Portal>
    </Popover.Root>
  );
}
