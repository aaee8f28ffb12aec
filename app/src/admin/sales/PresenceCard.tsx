import { useLocale, useTexts } from "../../core/i18n";
import { useAdminRpc } from "../core/session-context";
import { consoleLanguage } from "../texts";
import { countryFlag, firstOf, wholeShare } from "./sales-model";

const REFRESH_MS = 20_000;

function countryName(code: string, language: "zh" | "en", unknown: string): string {
  if (!/^[A-Za-z]{2}$/.test(code)) return unknown;
  try {
    return (
      new Intl.DisplayNames([language === "zh" ? "zh-CN" : "en-US"], { type: "region" }).of(
        code.toUpperCase(),
      ) ?? code
    );
  } catch {
    return code;
  }
}

/** Visitors seen in the last minutes, by country and by signed-in e-mail. */
export function PresenceCard() {
  const t = useTexts("admin");
  const language = consoleLanguage(useLocale().locale);
  const presence = useAdminRpc().orders.onlinePresence.useQuery(undefined, {
    refetchInterval: REFRESH_MS,
    refetchOnWindowFocus: true,
  });
  const p = presence.data;
  if (p && p.available === false)
    return <div className="admin-card presence-card admin-muted">{t("presenceUnavailable")}</div>;
  const countries = firstOf(p?.byCountry, 6);
  const emails = firstOf(p?.byEmail, 7);
  const countryTotal = (p?.byCountry ?? []).reduce((sum, c) => sum + c.count, 0);
  return (
    <div className="admin-card presence-card">
      <div className="admin-card-head">
        <h3>
          <span className="presence-pulse" /> {t("presenceTitle")}
        </h3>
        <span className="admin-muted">{t("presenceLiveHint")}</span>
      </div>
      <div className="presence-grid">
        <div>
          <div className="admin-muted">{t("presenceOnline")}</div>
          <div className="admin-tile-value" data-testid="presence-total">
            {p ? p.total : "—"}
          </div>
          <div className="admin-muted">
            {`${t("presenceLoggedIn")} ${p?.loggedIn ?? 0} · ${t("presenceAnon")} ${p?.anonymous ?? 0}`}
          </div>
        </div>
        <div>
          <div className="admin-muted">{t("presenceByCountry")}</div>
          {countries.shown.length === 0 ? (
            <p className="admin-empty">{t("presenceEmpty")}</p>
          ) : (
            <ul className="presence-list">
              {countries.shown.map((c) => {
                const ips = firstOf(c.ips, 5);
                return (
                  <li key={c.country}>
                    <span>
                      {countryFlag(c.country)}{" "}
                      {c.country === "unknown"
                        ? t("presenceUnknownGeo")
                        : countryName(c.country, language, c.country)}
                    </span>
                    <span>{`${c.count} · ${wholeShare(c.count, countryTotal)}`}</span>
                    <small className="admin-muted">
                      {ips.shown
                        .map(
                          (a) =>
                            (a.place ? `📍 ${a.place}` : a.ip === "unknown" ? t("presenceUnknownIp") : a.ip) +
                            (a.count > 1 ? ` ×${a.count}` : ""),
                        )
                        .join(" · ")}
                      {ips.more > 0 ? ` +${ips.more}` : ""}
                    </small>
                  </li>
                );
              })}
            </ul>
          )}
        </div>
        <div>
          <div className="admin-muted">{t("presenceByUser")}</div>
          {emails.shown.length === 0 && !(p?.anonymous ?? 0) ? (
            <p className="admin-empty">{t("presenceEmpty")}</p>
          ) : (
            <ul className="presence-list">
              {emails.shown.map((e) => (
                <li key={e.email}>
                  <span>{e.email}</span>
                  <span>{e.count > 1 ? `×${e.count}` : ""}</span>
                </li>
              ))}
              {(p?.anonymous ?? 0) > 0 && (
                <li>
                  <span>{t("presenceAnon")}</span>
                  <span>{`×${p?.anonymous}`}</span>
                </li>
              )}
            </ul>
          )}
        </div>
      </div>
    </div>
  );
}
