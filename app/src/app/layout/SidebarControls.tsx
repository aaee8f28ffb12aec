import { useEffect, useRef, useState } from "react";
import { nextThemeChoice } from "../../core/frame/chrome";
import { frameLabels } from "../../core/frame/frame-labels";
import { LOCALE_NAMES, LOCALES, useLocale, useTexts } from "../../core/i18n";
import { useTheme } from "../components/theme-provider";
import { ChevronIcon, MoonIcon, SunIcon } from "../components/icons";

/** The four locales by their own names; closes on a press outside or Escape. */
export function LanguageMenu() {
  const { locale, setLocale } = useLocale();
  const t = useTexts("nav");
  const [open, setOpen] = useState(false);
  const menu = useRef<HTMLDivElement>(null);

  useEffect(() => {
    if (!open) return;
    const onPointerDown = (event: PointerEvent) => {
      if (!menu.current?.contains(event.target as Node)) setOpen(false);
    };
    const onKeyDown = (event: KeyboardEvent) => {
      if (event.key === "Escape") setOpen(false);
    };
    document.addEventListener("pointerdown", onPointerDown);
    document.addEventListener("keydown", onKeyDown);
    return () => {
      document.removeEventListener("pointerdown", onPointerDown);
      document.removeEventListener("keydown", onKeyDown);
    };
  }, [open]);

  return (
    <div className="language-menu" ref={menu}>
      <button
        type="button"
        className="sidebar-control"
        title={t("language")}
        aria-haspopup="menu"
        aria-expanded={open}
        onClick={() => setOpen(!open)}
      >
        <span>{LOCALE_NAMES[locale]}</span>
        <ChevronIcon direction="up" size={14} strokeWidth={1.8} />
      </button>
      {open && (
        <div className="language-menu-list" role="menu">
          {LOCALES.map((code) => (
            <button
              key={code}
              type="button"
              role="menuitemradio"
              aria-checked={code === locale}
              className="language-menu-item"
              onClick={() => {
                setOpen(false);
                if (code !== locale) setLocale(code);
              }}
            >
              {LOCALE_NAMES[code]}
            </button>
          ))}
        </div>
      )}
    </div>
  );
}

/** Cycles system → light → dark → system. */
export function ThemeButton() {
  const { theme, resolvedTheme, setTheme } = useTheme();
  const { locale } = useLocale();
  const t = useTexts("nav");
  const choice = theme ?? "system";
  return (
    <button
      type="button"
      className="sidebar-control theme-button"
      title={t("theme")}
      aria-label={choice === "system" ? undefined : t("theme")}
      onClick={() => setTheme(nextThemeChoice(choice))}
    >
      {choice === "system" ? (
        <span>{frameLabels(locale).themeAuto}</span>
      ) : resolvedTheme === "dark" ? (
        <MoonIcon strokeWidth={1.8} />
      ) : (
        <SunIcon strokeWidth={1.8} />
      )}
    </button>
  );
}
