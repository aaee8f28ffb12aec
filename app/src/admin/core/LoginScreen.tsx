import { useEffect, useId, useRef, useState, type KeyboardEvent } from "react";
import { AppLink } from "../../core/frame";
import { useTexts } from "../../core/i18n";
import { BrandMonogram, LarkIcon } from "./Brand";
import {
  canSubmit,
  CODE_COOLDOWN_S,
  larkLoginUrl,
  openExternal,
  randomState,
  sendLoginCode,
  waitForLarkToken,
  type LoginFields,
  type LoginMode,
} from "./login-flow";
import { useAdminSession } from "./session-context";
import { AdminLoginError } from "./session-store";
import { useCountdown } from "./use-countdown";

const onEnter = (action: () => void) => (event: KeyboardEvent) => {
  if (event.key === "Enter") action();
};

/** Shown whenever the console is signed out: password, mailed code or Lark. */
export function LoginScreen() {
  const t = useTexts("admin");
  const session = useAdminSession();
  const [mode, setMode] = useState<LoginMode>("password");
  const [fields, setFields] = useState<LoginFields>({ account: "", password: "", email: "", code: "" });
  const [error, setError] = useState(() => (session.expired ? t("sessionExpired") : ""));
  const [info, setInfo] = useState("");
  const [busy, setBusy] = useState(false);
  const [sending, setSending] = useState(false);
  const [cooldown, startCooldown] = useCountdown();
  const [larkWaiting, setLarkWaiting] = useState(false);
  const stopLark = useRef<(() => void) | null>(null);
  const codeId = useId();

  useEffect(() => () => stopLark.current?.(), []);

  const field = (name: keyof LoginFields) => ({
    value: fields[name],
    onChange: (event: { target: { value: string } }) => setFields({ ...fields, [name]: event.target.value }),
  });

  const clearMessages = () => {
    setError("");
    setInfo("");
  };

  const switchMode = (next: LoginMode) => {
    setMode(next);
    clearMessages();
  };

  const ready = canSubmit(mode, fields);
  const submit = async () => {
    if (!ready || busy) return;
    clearMessages();
    setBusy(true);
    try {
      if (mode === "password") await session.login(fields.account.trim(), fields.password);
      else await session.loginWithCode(fields.email.trim(), fields.code.trim());
    } catch (failure) {
      setError(
        failure instanceof AdminLoginError && failure.fromService ? failure.message : t("login.failed"),
      );
    } finally {
      setBusy(false);
    }
  };

  const canSend = fields.email.trim() !== "" && cooldown === 0 && !sending;
  const sendCode = async () => {
    if (!canSend) return;
    setSending(true);
    const failure = await sendLoginCode(fields.email);
    setSending(false);
    if (failure === null) {
      setError("");
      setInfo(t("login.codeSent"));
      startCooldown(CODE_COOLDOWN_S);
    } else {
      setInfo("");
      setError(failure || t("login.sendFailed"));
    }
  };

  const startLark = () => {
    if (larkWaiting) return;
    clearMessages();
    const state = randomState();
    openExternal(larkLoginUrl(state));
    setLarkWaiting(true);
    stopLark.current = waitForLarkToken(state, {
      onToken: (token, email) => {
        stopLark.current = null;
        setLarkWaiting(false);
        session.adoptSession(token, email);
      },
      onTimeout: () => {
        stopLark.current = null;
        setLarkWaiting(false);
        setError(t("login.larkTimeout"));
      },
    });
  };

  const cancelLark = () => {
    stopLark.current?.();
    stopLark.current = null;
    setLarkWaiting(false);
  };

  const tab = (value: LoginMode, label: string) => (
    <button
      type="button"
      role="tab"
      aria-selected={mode === value}
      className="admin-login-tab"
      onClick={() => switchMode(value)}
    >
      {label}
    </button>
  );

  return (
    <div className="admin-login">
      <div className="admin-login-card">
        <div className="admin-login-brand">
          <BrandMonogram />
          <h1 className="admin-login-title">{t("consoleTitle")}</h1>
        </div>
        <div className="admin-login-tabs" role="tablist">
          {tab("password", t("login.modePassword"))}
          {tab("code", t("login.modeCode"))}
        </div>

        {mode === "password" ? (
          <>
            <label className="admin-field">
              <span>{t("login.account")}</span>
              <input className="admin-input" type="text" autoComplete="username" {...field("account")} />
            </label>
            <label className="admin-field">
              <span>{t("login.password")}</span>
              <input
                className="admin-input"
                type="password"
                autoComplete="current-password"
                onKeyDown={onEnter(submit)}
                {...field("password")}
              />
            </label>
          </>
        ) : (
          <>
            <label className="admin-field">
              <span>{t("login.email")}</span>
              <input className="admin-input" type="email" autoComplete="email" {...field("email")} />
            </label>
            <div className="admin-field">
              <label htmlFor={codeId}>{t("login.code")}</label>
              <div className="admin-code-row">
                <input
                  id={codeId}
                  className="admin-input"
                  inputMode="numeric"
                  autoComplete="one-time-code"
                  onKeyDown={onEnter(submit)}
                  {...field("code")}
                />
                <button
                  type="button"
                  className="admin-button admin-button-secondary"
                  disabled={!canSend}
                  onClick={sendCode}
                >
                  {cooldown > 0 ? t("login.resendIn", { seconds: cooldown }) : t("login.sendCode")}
                </button>
              </div>
            </div>
          </>
        )}

        {error && (
          <p className="admin-login-message" data-tone="error" role="alert">
            {error}
          </p>
        )}
        {info && (
          <p className="admin-login-message" data-tone="info" role="status">
            {info}
          </p>
        )}

        <button
          type="button"
          className="admin-button admin-button-primary admin-login-submit"
          disabled={!ready || busy}
          onClick={submit}
        >
          {busy ? t("login.submitting") : t("login.submit")}
        </button>

        <div className="admin-login-divider">
          <span>{t("login.or")}</span>
        </div>

        {larkWaiting ? (
          <div className="admin-lark-wait" role="status">
            <span>{t("login.larkWaiting")}</span>
            <button type="button" className="admin-button admin-button-secondary" onClick={cancelLark}>
              {t("login.larkCancel")}
            </button>
          </div>
        ) : (
          <button type="button" className="admin-button admin-lark-button" onClick={startLark}>
            <LarkIcon />
            {t("login.lark")}
          </button>
        )}
      </div>
      <AppLink href="/" className="admin-login-back">
        {t("login.backHome")}
      </AppLink>
    </div>
  );
}
