import {
  DESKTOP_SHELL,
  detectEnvironment,
  MOBILE_SHELL,
  type OperatingSystem,
  type ShellKind,
} from "../environment";
import { mobilePlugin } from "../mobile-plugin";
import { currentWindow } from "../native-shell";
import { getJson } from "../http";
import { serviceUrl } from "../service-addresses";
import type { AppInfoPlugin } from "./mobile-plugins";
import { UpdateState } from "./update-state";
import { isNewerVersion } from "./versions";

export const VERSION_MANIFEST_PATH = "/api/app/version";

/** Where the installer lives when the service names none for this platform. */
export const DOWNLOAD_PAGE_PATH = "/download";

/** What the update check takes from the service's version manifest for one platform. */
export interface PlatformRelease {
  latest: string | null;
  downloadUrl: string;
  notes: string;
}

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

function nonEmptyText(value: unknown): string | null {
  return typeof value === "string" && value !== "" ? value : null;
}

/** Every member of the manifest is optional; members of the wrong type count as absent. */
export function platformRelease(manifest: Record<string, unknown>, os: OperatingSystem): PlatformRelease {
  const versions = isRecord(manifest.versions) ? manifest.versions : {};
  const downloads = isRecord(manifest.downloads) ? manifest.downloads : {};
  const download = nonEmptyText(downloads[os]);
  return {
    latest: nonEmptyText(versions[os]) ?? nonEmptyText(manifest.version),
    downloadUrl: !download
      ? DOWNLOAD_PAGE_PATH
      : download.startsWith("http")
        ? download
        : serviceUrl(download),
    notes: typeof manifest.notes === "string" ? manifest.notes : "",
  };
}

/** The app's own version from its shell, or null when the shell cannot tell. */
export async function getShellVersion(shell: ShellKind): Promise<string | null> {
  try {
    let version: unknown = null;
    if (shell === DESKTOP_SHELL) version = await currentWindow.appVersion();
    else if (shell === MOBILE_SHELL)
      version = (await mobilePlugin<AppInfoPlugin>("App")?.getInfo?.())?.version;
    if (version === null || version === undefined) return null;
    return String(version) || null;
  } catch {
    return null;
  }
}

async function fetchManifest(): Promise<Record<string, unknown>> {
  const reply = await getJson(VERSION_MANIFEST_PATH, { cache: "no-store" });
  if (!reply.ok) throw new Error(`version manifest: HTTP ${reply.status}`);
  if (!reply.body) throw new Error("version manifest: not an object");
  return reply.body;
}

let inFlight: Promise<void> | null = null;

/** Compares the app's version with the published one; concurrent callers share one check. */
export function checkForUpdate(): Promise<void> {
  if (inFlight) return inFlight;

  const env = detectEnvironment();
  if (!env.isNativeApp || (env.shell !== DESKTOP_SHELL && env.shell !== MOBILE_SHELL)) {
    UpdateState.update({ status: "unsupported", updateAvailable: false });
    return Promise.resolve();
  }
  const shell = env.shell;

  UpdateState.update({ status: "checking" });
  inFlight = (async () => {
    try {
      const current = await getShellVersion(shell);
      const release = platformRelease(await fetchManifest(), env.os);
      if (current === null) {
        UpdateState.update({
          status: "unsupported",
          current,
          ...release,
          updateAvailable: false,
          lastCheckedAt: Date.now(),
        });
        return;
      }
      const updateAvailable = release.latest !== null && isNewerVersion(release.latest, current);
      UpdateState.update({
        status: updateAvailable ? "available" : "current",
        current,
        ...release,
        updateAvailable,
        lastCheckedAt: Date.now(),
      });
    } catch {
      // What the last good check found stays visible.
      UpdateState.update({ status: "error", lastCheckedAt: Date.now() });
    } finally {
      inFlight = null;
    }
  })();
  return inFlight;
}
