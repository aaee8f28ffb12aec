import { useEffect, useState, type ComponentType } from "react";
import {
  AndroidIcon,
  AppleIcon,
  DownloadArrowIcon,
  PhoneIcon,
  TerminalIcon,
  WindowsIcon,
  type IconProps,
} from "../../app/components/icons";
import { AppLink } from "../frame/app-link";
import { useTexts } from "../i18n";
import {
  DOWNLOAD_PLATFORMS,
  EMPTY_DOWNLOAD_MANIFEST,
  fetchDownloadManifest,
  installerAddress,
  platformFromUserAgent,
  qrCodeDataUrl,
  shownPlatforms,
  type DownloadManifest,
  type DownloadPlatform,
} from "./download-links";

const PLATFORM_ICONS: Record<DownloadPlatform, ComponentType<IconProps>> = {
  windows: WindowsIcon,
  macos: AppleIcon,
  linux: TerminalIcon,
  android: AndroidIcon,
  ios: PhoneIcon,
};

type QrCodes = Partial<Record<DownloadPlatform, string>>;

function useDownloadManifest(): DownloadManifest {
  const [manifest, setManifest] = useState(EMPTY_DOWNLOAD_MANIFEST);
  useEffect(() => {
    let left = false;
    void fetchDownloadManifest().then((result) => {
      if (!left) setManifest(result);
    });
    return () => {
      left = true;
    };
  }, []);
  return manifest;
}

function useQrCodes(addresses: Record<DownloadPlatform, string>): QrCodes {
  const [codes, setCodes] = useState<QrCodes>({});
  const { android, ios } = addresses;
  useEffect(() => {
    let left = false;
    for (const [platform, address] of [
      ["android", android],
      ["ios", ios],
    ] as const) {
      if (!address) continue;
      qrCodeDataUrl(address).then(
        (code) => {
          if (!left) setCodes((codes) => ({ ...codes, [platform]: code }));
        },
        () => {
          // The card still has its download link.
        },
      );
    }
    return () => {
      left = true;
    };
  }, [android, ios]);
  return codes;
}

/** The client download page: one card per platform, the visitor's own recommended. */
export function DownloadPage() {
  const t = useTexts("download");
  const manifest = useDownloadManifest();
  const [visitorPlatform] = useState(() =>
    platformFromUserAgent(typeof navigator === "undefined" ? "" : (navigator.userAgent ?? "")),
  );
  const addresses = Object.fromEntries(
    DOWNLOAD_PLATFORMS.map((platform) => [platform, installerAddress(manifest.downloads[platform])]),
  ) as Record<DownloadPlatform, string>;
  const qrCodes = useQrCodes(addresses);
  const platforms = shownPlatforms(manifest);

  return (
    <div data-page="download" className="mx-auto max-w-5xl py-6 text-slate-900 dark:text-slate-100">
      <header className="mb-8 text-center">
        {manifest.version && (
          <span className="mb-3 inline-block rounded-full bg-blue-50 px-3 py-1 text-xs font-medium text-blue-700 dark:bg-blue-500/15 dark:text-blue-300">
            {t("version", { version: manifest.version })}
          </span>
        )}
        <h1 className="m-0 text-2xl font-bold tracking-tight sm:text-3xl">{t("title")}</h1>
        <p className="mx-auto mt-2 mb-0 max-w-xl text-sm text-slate-600 dark:text-slate-400">
          {t("subtitle")}
        </p>
      </header>

      <div
        className={`grid gap-4 sm:grid-cols-2 ${platforms.length > 4 ? "xl:grid-cols-5" : "xl:grid-cols-4"}`}
      >
        {platforms.map((platform) => {
          const Icon = PLATFORM_ICONS[platform];
          const address = addresses[platform];
          const qrCode = address ? qrCodes[platform] : undefined;
          const recommended = platform === visitorPlatform;
          return (
            <article
              key={platform}
              className={`download-card flex flex-col rounded-2xl border border-slate-200 bg-white p-5 shadow-sm dark:border-slate-800 dark:bg-slate-900 ${
                recommended
                  ? "outline-2 outline-offset-2 outline-[var(--accent-color)] max-sm:order-first"
                  : ""
              }`}
              data-os={platform}
              data-recommended={recommended ? "" : undefined}
            >
              <div className="flex items-start gap-3">
                <span className="flex size-10 shrink-0 items-center justify-center rounded-xl bg-slate-100 text-slate-700 dark:bg-slate-800 dark:text-slate-200">
                  <Icon size={22} />
                </span>
                <div className="min-w-0 flex-1">
                  <h2 className="m-0 text-base font-semibold">{t(`${platform}Name`)}</h2>
                  <p className="mt-0.5 mb-0 text-xs leading-relaxed text-slate-500 dark:text-slate-400">
                    {t(`${platform}Meta`)}
                  </p>
                </div>
                {/* Shown for the visitor's platform here, and for the root's data-platform by the style sheet. */}
                <span
                  className={`download-card-badge shrink-0 items-center rounded-full bg-blue-600 px-2 py-0.5 text-[11px] font-medium text-white dark:bg-blue-600 ${
                    recommended ? "inline-flex!" : ""
                  }`}
                >
                  {t("recommended")}
                </span>
              </div>

              {platform === "ios" && (
                <p className="mt-3 mb-0 text-xs text-amber-700 dark:text-amber-400">{t("iosNote")}</p>
              )}

              {qrCode && (
                <figure className="mx-auto mt-4 mb-0 flex flex-col items-center gap-1.5">
                  <img
                    src={qrCode}
                    width={96}
                    height={96}
                    alt={t("scanToInstall")}
                    className="size-24 rounded-md border border-slate-200 bg-white dark:border-slate-700"
                  />
                  <figcaption className="text-[11px] text-slate-500 dark:text-slate-400">
                    {t("scanToInstall")}
                  </figcaption>
                </figure>
              )}

              <div className="mt-auto pt-4">
                {address ? (
                  <a
                    href={address}
                    download=""
                    className="inline-flex h-9 w-full items-center justify-center gap-1.5 rounded-lg bg-blue-600 text-sm font-medium text-white no-underline transition-colors hover:bg-blue-700 dark:bg-blue-600 dark:hover:bg-blue-500"
                  >
                    <DownloadArrowIcon />
                    {t("action")}
                  </a>
                ) : (
                  <span className="inline-flex h-9 w-full items-center justify-center rounded-lg border border-dashed border-slate-300 text-sm text-slate-500 dark:border-slate-700 dark:text-slate-400">
                    {t("comingSoon")}
                  </span>
                )}
              </div>
            </article>
          );
        })}
      </div>

      <footer className="mt-8 space-y-2 text-center text-xs leading-relaxed text-slate-500 dark:text-slate-400">
        <p className="mx-auto my-0 max-w-2xl">{t("safetyNote")}</p>
        <p className="m-0">
          {t("webHint")}{" "}
          <AppLink href="/" className="font-medium text-blue-600 hover:underline dark:text-blue-400">
            {t("openWeb")}
          </AppLink>
        </p>
      </footer>
    </div>
  );
}
