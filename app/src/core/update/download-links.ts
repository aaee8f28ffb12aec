import { getJson } from "../http";
import { serviceUrl } from "../service-addresses";
import { VERSION_MANIFEST_PATH } from "./check";

// The download page's rules. Unlike the runtime environment, the visitor's
// platform here comes from the user agent alone.

export type DownloadPlatform = "windows" | "macos" | "linux" | "android" | "ios";

/** The page's card order. */
export const DOWNLOAD_PLATFORMS: readonly DownloadPlatform[] = [
  "windows",
  "macos",
  "linux",
  "android",
  "ios",
];

export function platformFromUserAgent(userAgent: string): DownloadPlatform | null {
  const ua = userAgent.toLowerCase();
  if (ua.includes("android")) return "android";
  if (/iphone|ipad|ipod/.test(ua)) return "ios";
  if (ua.includes("windows")) return "windows";
  if (ua.includes("macintosh") || ua.includes("mac os x")) return "macos";
  // After Android, whose user agents name Linux too.
  if (ua.includes("linux")) return "linux";
  return null;
}

/** Absolute http(s) addresses pass unchanged; anything else is a path on the service; empty stays empty. */
export function installerAddress(entry: string | undefined): string {
  if (!entry) return "";
  return /^https?:\/\//i.test(entry) ? entry : serviceUrl(entry);
}

export interface DownloadManifest {
  version: string;
  downloads: Partial<Record<DownloadPlatform, string>>;
}

/** The cards to show: Linux only where the service offers a package for it. */
export function shownPlatforms(manifest: DownloadManifest): DownloadPlatform[] {
  return DOWNLOAD_PLATFORMS.filter((platform) => platform !== "linux" || Boolean(manifest.downloads.linux));
}

export const EMPTY_DOWNLOAD_MANIFEST: DownloadManifest = Object.freeze({ version: "", downloads: {} });

/** The published version and installer addresses; a failure reads as none published. */
export async function fetchDownloadManifest(): Promise<DownloadManifest> {
  try {
    const reply = await getJson(VERSION_MANIFEST_PATH);
    if (!reply.ok || !reply.body) return EMPTY_DOWNLOAD_MANIFEST;
    const { version, downloads } = reply.body;
    const entries: DownloadManifest["downloads"] = {};
    if (typeof downloads === "object" && downloads !== null) {
      for (const platform of DOWNLOAD_PLATFORMS) {
        const entry = (downloads as Record<string, unknown>)[platform];
        if (typeof entry === "string") entries[platform] = entry;
      }
    }
    return { version: typeof version === "string" ? version : "", downloads: entries };
  } catch {
    return EMPTY_DOWNLOAD_MANIFEST;
  }
}

/** A QR code of `address` as a PNG data URL; the encoder loads on first use. */
export async function qrCodeDataUrl(address: string): Promise<string> {
  const { toDataURL } = await import("qrcode");
  return toDataURL(address, { margin: 1, width: 240, color: { dark: "#17221d", light: "#ffffff" } });
}
