import { SpinnerIcon } from "../app/components/icons";
import { useLocale, useTexts } from "../core/i18n";
import { formatUsd } from "../core/money";
import { useRpc } from "../core/rpc";
import type { LedgerEntry } from "../core/rpc/procedures";
import { AccountSubpage } from "./AccountSubpage";
import { useCustomer } from "./customer-provider";
import { formatDateTime } from "../shared/date-time";
import { LEDGER_PAGE_SIZE, ledgerTypeKey, signedUsd } from "./ledger";
import { SkeletonCard } from "./LoginGate";
import { card, mutedText, secondaryButton } from "../shared/ui";

/** The balance movements, newest first as the service sends them, a page of 20 at a time. */
export function LedgerPage() {
  const t = useTexts("account");
  return (
    <AccountSubpage page="ledger" title={t("ledger")}>
      <LedgerList />
    </AccountSubpage>
  );
}

function LedgerList() {
  const t = useTexts("account");
  const { token } = useCustomer();
  const ledger = useRpc().account.ledger.useInfiniteQuery({ sessionToken: token, limit: LEDGER_PAGE_SIZE });
  const entries = ledger.data?.pages.flatMap((page) => page.items ?? []) ?? [];

  if (ledger.isPending) return <SkeletonCard />;
  if (entries.length === 0) {
    return <div className={`${card} py-10 text-center ${mutedText}`}>{t("ledgerEmpty")}</div>;
  }

  return (
    <div className="space-y-4">
      <ul className={`${card} m-0 list-none divide-y divide-slate-100 p-0 dark:divide-slate-800`}>
        {entries.map((entry) => (
          <LedgerRow key={entry.id} entry={entry} />
        ))}
      </ul>
      {ledger.hasNextPage && (
        <div className="flex justify-center">
          <button
            type="button"
            className={secondaryButton}
            disabled={ledger.isFetchingNextPage}
            onClick={() => void ledger.fetchNextPage({ cancelRefetch: false })}
          >
            {ledger.isFetchingNextPage && <SpinnerIcon />}
            {t("loadMore")}
          </button>
        </div>
      )}
    </div>
  );
}

function LedgerRow({ entry }: { entry: LedgerEntry }) {
  const t = useTexts("account");
  const { locale } = useLocale();
  const typeKey = ledgerTypeKey(entry.type);
  const delta = signedUsd(entry.delta);
  const time = formatDateTime(entry.createdAt, locale);

  return (
    <li className="flex items-center justify-between gap-4 px-5 py-4">
      <div className="min-w-0">
        <div className="font-semibold">{typeKey ? t(typeKey) : entry.type}</div>
        <div className="mt-0.5 truncate text-xs text-slate-500 dark:text-slate-400">
          {entry.memo ? `${time} · ${entry.memo}` : time}
        </div>
      </div>
      <div className="shrink-0 text-right">
        <div
          className={`text-lg font-semibold tabular-nums ${
            delta.sign === "+" ? "text-emerald-600 dark:text-emerald-400" : "text-red-600 dark:text-red-400"
          }`}
        >
          {delta.text}
        </div>
        <div className="text-xs text-slate-500 tabular-nums dark:text-slate-400">
          {formatUsd(entry.balanceAfter)}
        </div>
      </div>
    </li>
  );
}
