import type { AnchorHTMLAttributes, Ref } from "react";
import { Link } from "react-router";
import { useLocale, type Locale } from "../i18n";
import { isPlainLeftClick, resolveAppTarget, type AppTarget } from "./navigation";

export type AppLinkProps = Omit<AnchorHTMLAttributes<HTMLAnchorElement>, "href"> & {
  href: AppTarget;
  /** Switches to this locale on a plain click; wins over a locale segment in `href`. */
  locale?: Locale;
  replace?: boolean;
  ref?: Ref<HTMLAnchorElement>;
};

/** A link inside the application (in the URL fragment), or an ordinary link for external targets. */
export function AppLink({ href, locale, replace, onClick, ...anchor }: AppLinkProps) {
  const { locale: currentLocale, setLocale } = useLocale();
  const resolved = resolveAppTarget(href, locale);
  if (resolved.external) return <a href={resolved.href} onClick={onClick} {...anchor} />;

  const opensInPlace = !anchor.target || anchor.target === "_self";
  return (
    <Link
      to={resolved.path}
      replace={replace}
      {...anchor}
      onClick={(event) => {
        onClick?.(event);
        // Modified clicks open a new tab or window and leave this page's locale alone.
        if (event.defaultPrevented || !opensInPlace || !isPlainLeftClick(event)) return;
        if (resolved.locale && resolved.locale !== currentLocale) setLocale(resolved.locale);
      }}
    />
  );
}
