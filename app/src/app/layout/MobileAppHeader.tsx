import { useEffect } from "react";
import { useLocation } from "react-router";
import { AppLink } from "../../core/frame/app-link";
import { isMobileRootPage, mobileHeaderTitle } from "../../core/frame/chrome";
import { isAdminPath } from "../../core/frame/navigation";
import { usePageTitleOverride } from "../../core/frame/page-title-override";
import { useAppRouter, useCurrentPath } from "../../core/frame/use-app-router";
import { brandName, useLocale, useTexts } from "../../core/i18n";
import { useRuntimeEnvironment } from "../../core/use-runtime-environment";
import { ChevronIcon, GearIcon } from "../components/icons";

/** The mobile app's top bar; the home page goes without one. */
export function MobileAppHeader() {
  const { isMobileApp } = useRuntimeEnvironment();
  const path = useCurrentPath();
  const titleOverride = usePageTitleOverride();
  const { locale } = useLocale();
  const t = useTexts("appHeader");
  const router = useAppRouter();
  // The first page of this visit has the default key: there is nothing to go back to.
  const hasHistory = useLocation().key !== "default";

  const headerless = isMobileApp && path === "/";
  useEffect(() => {
    if (!headerless) return;
    const root = document.documentElement;
    root.setAttribute("data-app-headerless", "1");
    return () => root.removeAttribute("data-app-headerless");
  }, [headerless]);

  if (!isMobileApp || path === "/" || isAdminPath(path)) return null;

  const title = mobileHeaderTitle(path, titleOverride);
  const text = "key" in title ? t(title.key) : "text" in title ? title.text : brandName(locale);

  return (
    <header className="mobile-header">
      {!isMobileRootPage(path) && (
        <button
          type="button"
          className="mobile-header-button"
          aria-label={t("back")}
          onClick={() => (hasHistory ? router.back() : router.replace("/"))}
        >
          <ChevronIcon direction="left" size={20} strokeWidth={1.8} />
        </button>
      )}
      <h1 className="mobile-header-title">{text}</h1>
      {path === "/account" && (
        <AppLink
          href="/account/security"
          className="mobile-header-button mobile-header-end"
          aria-label={t("settings")}
        >
          <GearIcon size={20} strokeWidth={1.8} />
        </AppLink>
      )}
    </header>
  );
}
