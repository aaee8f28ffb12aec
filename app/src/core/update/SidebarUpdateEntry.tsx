import { DownloadArrowIcon, RedDot, RefreshIcon, SpinnerIcon } from "../../app/components/icons";
import { AppLink } from "../frame/app-link";
import { useTexts } from "../i18n";
import { useRuntimeEnvironment } from "../use-runtime-environment";
import { canAutoInstall, installableUrl } from "./install";
import { useUpdateState } from "./update-state";
import { useUpdateInstall } from "./use-update-install";
import { formatVersion } from "./versions";

/** The desktop sidebar's update entry: an install button when the update can install here, else a link to the account page. */
export function SidebarUpdateEntry() {
  const t = useTexts("appUpdate");
  const env = useRuntimeEnvironment();
  const { updateAvailable, current, downloadUrl } = useUpdateState();
  const { state, install } = useUpdateInstall();
  const url = installableUrl(downloadUrl);
  // After a success the host closes the client, so the button just stays busy.
  const installing = state === "installing" || state === "started";
  const failed = state === "failed" || state === "permission";

  if (updateAvailable && url && canAutoInstall(env) && !failed) {
    return (
      <button
        type="button"
        title={t("installNow")}
        disabled={installing}
        aria-busy={installing}
        onClick={() => install(url)}
        className="flex h-9 w-full items-center gap-2 rounded-lg bg-blue-600 px-3 text-[13px] font-medium text-white transition-colors hover:bg-blue-700 disabled:cursor-default disabled:opacity-80 dark:bg-blue-600 dark:hover:bg-blue-500"
      >
        {installing ? <SpinnerIcon /> : <DownloadArrowIcon />}
        <span className="min-w-0 truncate">{installing ? t("installing") : t("installNow")}</span>
        <RedDot className="ml-auto" />
      </button>
    );
  }

  return (
    <AppLink
      href="/account"
      title={t("title")}
      className="flex h-9 w-full items-center gap-2 rounded-lg px-3 text-[13px] text-slate-600 no-underline transition-colors hover:bg-slate-100 hover:text-slate-900 dark:text-slate-400 dark:hover:bg-slate-800 dark:hover:text-slate-100"
    >
      <RefreshIcon />
      <span className="min-w-0 truncate">{t("title")}</span>
      {updateAvailable ? (
        <RedDot className="ml-auto" />
      ) : current !== null ? (
        <span className="ml-auto text-xs tabular-nums text-slate-400 dark:text-slate-500">
          v{formatVersion(current)}
        </span>
      ) : null}
    </AppLink>
  );
}
