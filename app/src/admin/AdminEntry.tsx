import { useEffect, useMemo, useRef, useState } from "react";
import { useLocation } from "react-router";
import { AppToaster, DesktopChrome } from "../app/layout";
import { localeModules, TextsContext, textsFor, useLocale, type TextsContextValue } from "../core/i18n";
import "./admin.css";
import { AdminAccountMenu } from "./core/AdminAccountMenu";
import { AdminRouteProvider, useAdminPanel } from "./core/AdminRouteProvider";
import { ConsoleFrame } from "./core/ConsoleFrame";
import { DesktopMenu } from "./core/DesktopMenu";
import { LoginScreen } from "./core/LoginScreen";
import { panelFromQuery } from "./core/panels";
import { AdminSessionProvider, useAdminSession } from "./core/session-context";
import { createAdminSession, type AdminSessionOptions } from "./core/session-store";
import { CONSOLE_TEXTS, consoleLanguage, type ConsoleLanguage } from "./texts";

/** The application's texts in the console's language, with the console's own `admin` table. */
function useConsoleTexts(language: ConsoleLanguage): TextsContextValue {
  const [loaded, setLoaded] = useState(() => ({ language, module: localeModules.loaded(language) }));
  useEffect(() => {
    let current = true;
    void localeModules.load(language).then((module) => {
      if (current) setLoaded({ language, module: module ?? undefined });
    });
    return () => {
      current = false;
    };
  }, [language]);
  const module = loaded.language === language ? loaded.module : localeModules.loaded(language);
  return useMemo(
    () => ({ locale: language, texts: { ...textsFor(language, module), admin: CONSOLE_TEXTS[language] } }),
    [language, module],
  );
}

/**
 * The staff console under "/admin": its texts, session and panel store around
 * the login gate. `sessionOptions` lets tests point the session elsewhere.
 */
export function AdminEntry({ sessionOptions }: { sessionOptions?: AdminSessionOptions }) {
  const { locale } = useLocale();
  const language = consoleLanguage(locale);
  const texts = useConsoleTexts(language);
  const [session] = useState(() => createAdminSession(sessionOptions));
  const { search } = useLocation();
  const [startPanel] = useState(() => panelFromQuery(search));

  return (
    <TextsContext.Provider value={texts}>
      <AdminSessionProvider session={session}>
        <AdminRouteProvider startPanel={startPanel}>
          <FollowAddressPanel />
          <ConsoleGate />
          <AppToaster />
        </AdminRouteProvider>
      </AdminSessionProvider>
    </TextsContext.Provider>
  );
}

function ConsoleGate() {
  const { isLoggedIn } = useAdminSession();
  return (
    <>
      <DesktopChrome
        admin={{ loggedIn: isLoggedIn, navigation: <DesktopMenu />, accountMenu: <AdminAccountMenu /> }}
      />
      <div className="admin-console" data-page="admin">
        {isLoggedIn ? <ConsoleFrame /> : <LoginScreen />}
      </div>
    </>
  );
}

/** A later address naming a panel (a link to "/admin?p=…" while the console is open) switches to it. */
function FollowAddressPanel() {
  const { search } = useLocation();
  const { setPanel } = useAdminPanel();
  const seen = useRef(search);
  useEffect(() => {
    if (search === seen.current) return;
    seen.current = search;
    const named = panelFromQuery(search);
    if (named) setPanel(named);
  }, [search, setPanel]);
  return null;
}
