import type { ReactNode } from "react";
import {
  AlertIcon,
  ArrowRightIcon,
  CheckIcon,
  DownloadArrowIcon,
  RedDot,
  RefreshIcon,
  SpinnerIcon,
} from "../../app/components/icons";
import { AppLink } from "../frame/app-link";
import { useTexts, type TextFunction } from "../i18n";
import { useRuntimeEnvironment } from "../use-runtime-environment";
import { checkForUpdate } from "./check";
import { canAutoInstall, installableUrl } from "./install";
import { useUpdateState, type UpdateState } from "./update-state";
import { useUpdateInstall, type InstallState } from "./use-update-install";
import { formatVersion } from "./versions";

function statusLine(state: UpdateState, t: TextFunction): { icon: ReactNode; text: string; tone: string } {
  if (state.status === "checking" || state.status === "idle") {
    return { icon: <SpinnerIcon />, text: t("checking"), tone: "text-slate-500 dark:text-slate-400" };
  }
  if (state.updateAvailable) {
    return {
      icon: <DownloadArrowIcon />,
      text: t("available", { version: state.latest === null ? "" : formatVersion(state.latest) }),
      tone: "text-blue-600 dark:text-blue-400",
    };
  }
  if (state.status === "current") {
    return { icon: <CheckIcon />, text: t("upToDate"), tone: "text-emerald-600 dark:text-emerald-400" };
  }
  const text = state.status === "error" ? t("error") : t("unsupported");
  return { icon: <AlertIcon />, text, tone: "text-amber-600 dark:text-amber-400" };
}

const RESULTS: Partial<Record<InstallState, { key: string; tone: string }>> = {
  started: { key: "installStarted", tone: "text-emerald-600 dark:text-emerald-400" },
  permission: { key: "installPermission", tone: "text-amber-600 dark:text-amber-400" },
  failed: { key: "installFailed", tone: "text-red-600 dark:text-red-400" },
};

const primaryButton =
  "inline-flex h-9 items-center gap-1.5 rounded-lg bg-blue-600 px-3.5 text-sm font-medium text-white no-underline transition-colors hover:bg-blue-700 disabled:cursor-default disabled:opacity-70 dark:bg-blue-600 dark:hover:bg-blue-500";
const secondaryButton =
  "inline-flex h-9 items-center gap-1.5 rounded-lg border border-slate-200 bg-white px-3.5 text-sm font-medium text-slate-700 transition-colors hover:bg-slate-50 disabled:cursor-default disabled:opacity-60 dark:border-slate-700 dark:bg-slate-900 dark:text-slate-200 dark:hover:bg-slate-800";

/** The account page's update section; only inside the apps. */
export function UpdateCard() {
  const t = useTexts("appUpdate");
  const env = useRuntimeEnvironment();
  const update = useUpdateState();
  const { state: installState, install } = useUpdateInstall();

  if (!env.isNativeApp) return null;

  const url = installableUrl(update.downloadUrl);
  const canInstall = url !== null && canAutoInstall(env) && installState !== "failed";
  const installing = installState === "installing";
  const checking = update.status === "checking";
  const line = statusLine(update, t);
  const result = RESULTS[installState];

  return (
    <section
      aria-label={t("title")}
      className="rounded-2xl border border-slate-200 bg-white p-4 text-slate-900 shadow-sm dark:border-slate-800 dark:bg-slate-900 dark:text-slate-100"
    >
      <header className="flex items-center gap-2">
        <h2 className="m-0 text-sm font-semibold">{t("title")}</h2>
        {update.updateAvailable && <RedDot />}
        <span className="ml-auto text-xs tabular-nums text-slate-500 dark:text-slate-400">
          v{formatVersion(update.current)}
        </span>
      </header>

      <p className={`mt-3 mb-0 flex items-center gap-2 text-sm ${line.tone}`}>
        {line.icon}
        <span>{line.text}</span>
      </p>

      {update.updateAvailable && (
        <div className="mt-2 text-sm">
          <p className="m-0 flex items-center gap-2 tabular-nums">
            <s className="text-slate-400 dark:text-slate-500">{formatVersion(update.current)}</s>
            <ArrowRightIcon className="text-slate-400 dark:text-slate-500" />
            <span className="font-semibold">{formatVersion(update.latest)}</span>
          </p>
          {update.notes && (
            <p className="mt-2 mb-0 whitespace-pre-line rounded-lg bg-slate-50 p-3 text-[13px] leading-relaxed text-slate-600 dark:bg-slate-800/60 dark:text-slate-300">
              {update.notes}
            </p>
          )}
        </div>
      )}

      <div className="mt-4 flex flex-wrap gap-2">
        {update.updateAvailable &&
          (canInstall ? (
            <button
              type="button"
              className={primaryButton}
              disabled={installing}
              onClick={() => install(url)}
            >
              {installing ? <SpinnerIcon /> : <DownloadArrowIcon />}
              {installing ? t("installing") : t("installNow")}
            </button>
          ) : (
            <AppLink href="/download" className={primaryButton}>
              <DownloadArrowIcon />
              {t("download")}
            </AppLink>
          ))}
        <button
          type="button"
          className={secondaryButton}
          disabled={checking}
          onClick={() => void checkForUpdate()}
        >
          {checking ? <SpinnerIcon /> : <RefreshIcon />}
          {checking ? t("checking") : t("checkNow")}
        </button>
      </div>

      <p
        role="status"
        aria-live="polite"
        className={`mt-3 mb-0 text-[13px] empty:hidden ${result?.tone ?? ""}`}
      >
        {result ? t(result.key) : ""}
      </p>
    </section>
  );
}
