import {
  DESKTOP_SHELL,
  detectEnvironment,
  isDesktopOs,
  MOBILE_SHELL,
  type RuntimeEnvironment,
} from "../environment";
import { mobilePlugin } from "../mobile-plugin";
import { hasNativeBridge, invokeNative, listenNative } from "../native-shell";
import type { ApkInstallerPlugin } from "./mobile-plugins";
import { DownloadProgress, resetDownloadProgress, type UpdateProgressPayload } from "./update-state";

export const INSTALL_UPDATE_COMMAND = "install_update";
export const UPDATE_PROGRESS_EVENT = "update-progress";
export const INVALID_INSTALLER_URL = "非法下载地址";
export const AUTO_INSTALL_UNSUPPORTED = "当前环境不支持自动安装";
/** How the mobile installer says that installing from outside the store is not allowed. */
export const NEED_INSTALL_PERMISSION = "NEED_INSTALL_PERMISSION";

function apkInstall() {
  const installer = mobilePlugin<ApkInstallerPlugin>("ApkInstaller");
  return typeof installer?.downloadAndInstall === "function"
    ? installer.downloadAndInstall.bind(installer)
    : undefined;
}

/** Whether this app can download and start its installer itself. */
export function canAutoInstall(env: RuntimeEnvironment = detectEnvironment()): boolean {
  if (env.shell === DESKTOP_SHELL) return isDesktopOs(env.os) && hasNativeBridge();
  if (env.shell === MOBILE_SHELL) return env.os === "android" && apkInstall() !== undefined;
  return false;
}

/** Only an absolute address can be installed from; "/download" and service paths go to the download page instead. */
export function installableUrl(downloadUrl: string | null | undefined): string | null {
  return downloadUrl?.startsWith("http") ? downloadUrl : null;
}

/** How an entry shows a failed installation: a missing install permission has its own hint. */
export function installFailureKind(error: unknown): "permission" | "failed" {
  const message =
    typeof error === "object" && error !== null ? (error as { message?: unknown }).message : undefined;
  return typeof message === "string" && message.includes(NEED_INSTALL_PERMISSION) ? "permission" : "failed";
}

function asNumber(value: unknown): number {
  const number = Number(value);
  return Number.isFinite(number) ? number : 0;
}

function onProgress(payload: unknown): void {
  const { downloaded, total } = (typeof payload === "object" && payload !== null ? payload : {}) as Partial<
    Record<keyof UpdateProgressPayload, unknown>
  >;
  DownloadProgress.set({ active: true, downloaded: asNumber(downloaded), total: asNumber(total) });
}

// One listener per page; a failed registration is forgotten so the next installation tries again.
let progressListener: Promise<void> | null = null;

function ensureProgressListener(): Promise<void> {
  progressListener ??= listenNative(UPDATE_PROGRESS_EVENT, onProgress).then(
    () => {},
    () => {
      progressListener = null;
    },
  );
  return progressListener;
}

function asError(reason: unknown): Error {
  return reason instanceof Error ? reason : new Error(String(reason));
}

async function install(url: string): Promise<void> {
  const env = detectEnvironment();
  if (env.shell === DESKTOP_SHELL && hasNativeBridge()) {
    // Listening first, so the host's first event is not missed.
    await ensureProgressListener();
    DownloadProgress.set({ active: true, downloaded: 0, total: 0 });
    await invokeNative(INSTALL_UPDATE_COMMAND, { url });
    return;
  }
  const apkInstaller = env.shell === MOBILE_SHELL ? apkInstall() : undefined;
  if (apkInstaller) {
    await apkInstaller({ url });
    return;
  }
  throw new Error(AUTO_INSTALL_UNSUPPORTED);
}

// The host command does not guard against overlapping calls, which would write
// the same installer file; the sidebar and the account page share this one.
let running: Promise<void> | null = null;

/**
 * Downloads and starts the installer at `url` (https only). Resolves once the
 * shell reports the installer started; on the desktop the client then exits.
 * A call while an installation runs joins it. Rejects with an Error whose
 * message is the shell's.
 */
export function startUpdateInstall(url: string): Promise<void> {
  if (!/^https:\/\//i.test(url)) return Promise.reject(new Error(INVALID_INSTALLER_URL));
  running ??= install(url)
    .catch((reason: unknown) => {
      resetDownloadProgress();
      throw asError(reason);
    })
    .finally(() => {
      running = null;
    });
  return running;
}
