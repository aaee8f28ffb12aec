import * as Tabs from "@radix-ui/react-tabs";
import { useEffect, useState } from "react";
import { toast } from "../core/frame";
import { useLocale, useTexts } from "../core/i18n";
import { useRpc, type RpcClientError } from "../core/rpc";
import type { CustomerLogin } from "../core/rpc/procedures";
import { CodeField, EmailField, PasswordField, SubmitButton } from "./fields";
import {
  isCodeComplete,
  isLoginEmail,
  isPasswordLongEnough,
  mailLocale,
  RESEND_COUNTDOWN_S,
} from "./login-rules";
import {
  countWrongCode,
  CODE_TRIES,
  forgetCode,
  liveCode,
  rememberSentCode,
  resendWaitSeconds,
  triesLeft,
  type LiveCode,
} from "./live-code";
import { publishLoginToken } from "./session-token";
import { mutedText } from "../shared/ui";
import { linkButton } from "./ui";
import { useCountdown } from "./use-countdown";

type Mode = "login" | "forgot";
type LoginTab = "code" | "password";

const showError = (error: RpcClientError) => toast.error(error.message);

const tabClass =
  "flex-1 cursor-pointer rounded-lg border-0 bg-transparent px-3 py-2 text-sm font-medium text-slate-600 transition-colors hover:text-slate-800 data-[state=active]:bg-white data-[state=active]:text-slate-900 data-[state=active]:shadow-sm dark:text-slate-400 dark:hover:text-slate-100 dark:data-[state=active]:bg-slate-800 dark:data-[state=active]:text-white";

/**
 * Logging in by e-mail code or password, and resetting a forgotten password.
 * A finished login stores its token and announces it before `onSuccess` runs.
 */
export function LoginForm({ onSuccess }: { onSuccess?(token: string, email: string): void }) {
  const t = useTexts("account");
  const { locale } = useLocale();
  const rpc = useRpc();

  // A code mailed earlier and still valid brings the form back to its field.
  const [live] = useState<LiveCode | null>(() => liveCode(Date.now()));
  const [mode, setMode] = useState<Mode>("login");
  const [tab, setTab] = useState<LoginTab>("code");
  const [codeStep, setCodeStep] = useState<"email" | "code">(live ? "code" : "email");
  const [resetStep, setResetStep] = useState<"email" | "reset">("email");
  const [email, setEmail] = useState(live?.email ?? "");
  const [code, setCode] = useState("");
  const [password, setPassword] = useState("");
  const [newPassword, setNewPassword] = useState("");
  const [sentTo, setSentTo] = useState(live?.email ?? "");
  const [tries, setTries] = useState(() => triesLeft(live));
  const [countdown, startCountdown] = useCountdown();
  useEffect(() => {
    if (live) startCountdown(resendWaitSeconds(live, Date.now(), RESEND_COUNTDOWN_S));
  }, [live, startCountdown]);

  const requestLoginCode = rpc.account.requestLoginCode.useMutation({ onError: showError });
  const verifyLoginCode = rpc.account.verifyLoginCode.useMutation({
    onError: (error) => {
      setTries(countWrongCode());
      showError(error);
    },
  });
  const loginWithPassword = rpc.account.loginWithPassword.useMutation({ onError: showError });
  const requestPasswordReset = rpc.account.requestPasswordReset.useMutation({ onError: showError });
  const resetPassword = rpc.account.resetPassword.useMutation({ onError: showError });

  const emailValid = isLoginEmail(email);

  const finish = (result: CustomerLogin, successText: string) => {
    publishLoginToken(result.token);
    toast.success(successText);
    onSuccess?.(result.token, result.email);
  };

  const codeSent = (result: { email: string }) => {
    setSentTo(result.email);
    startCountdown(RESEND_COUNTDOWN_S);
    toast.success(t("codeSent", { email: result.email }));
  };

  const sendLoginCode = () => {
    if (!emailValid || requestLoginCode.isPending) return;
    requestLoginCode.mutate(
      { email, locale: mailLocale(locale) },
      {
        onSuccess: (result) => {
          codeSent(result);
          rememberSentCode(result.email, Date.now());
          setTries(triesLeft(null));
          setCode("");
          setCodeStep("code");
        },
      },
    );
  };

  const verifyCode = () => {
    if (!isCodeComplete(code) || tries <= 0 || verifyLoginCode.isPending) return;
    verifyLoginCode.mutate(
      { email, code },
      {
        onSuccess: (result) => {
          forgetCode();
          finish(result, t("loginSuccess"));
        },
      },
    );
  };

  const canLoginWithPassword = emailValid && password !== "";
  const submitPassword = () => {
    if (!canLoginWithPassword || loginWithPassword.isPending) return;
    loginWithPassword.mutate(
      { email, password },
      { onSuccess: (result) => finish(result, t("loginSuccess")) },
    );
  };

  const sendResetCode = () => {
    if (!emailValid || requestPasswordReset.isPending) return;
    requestPasswordReset.mutate(
      { email, locale: mailLocale(locale) },
      {
        onSuccess: (result) => {
          codeSent(result);
          setResetStep("reset");
        },
      },
    );
  };

  const canReset = isCodeComplete(code) && isPasswordLongEnough(newPassword);
  const submitReset = () => {
    if (!canReset || resetPassword.isPending) return;
    resetPassword.mutate(
      { email, code, newPassword },
      { onSuccess: (result) => finish(result, t("resetSuccess")) },
    );
  };

  const resendLink = (pending: boolean, resend: () => void) => (
    <div className="text-center">
      <button type="button" className={linkButton} disabled={countdown > 0 || pending} onClick={resend}>
        {countdown > 0 ? t("resendCountdown", { sec: countdown }) : t("resendCode")}
      </button>
    </div>
  );

  const sentLine = <p className={`m-0 ${mutedText}`}>{t("codeSent", { email: sentTo })}</p>;

  const emailField = (onEnter: () => void) => (
    <EmailField value={email} onValueChange={setEmail} onEnter={onEnter} label={t("emailPlaceholder")} />
  );

  const codeField = (onEnter?: () => void) => (
    <CodeField value={code} onValueChange={setCode} onEnter={onEnter} label={t("codePlaceholder")} />
  );

  if (mode === "forgot") {
    return (
      <div className="space-y-4" data-mode="forgot">
        <h3 className="m-0 text-base font-semibold">{t("resetTitle")}</h3>
        {resetStep === "email" ? (
          <>
            <p className={`m-0 ${mutedText}`}>{t("resetIntro")}</p>
            {emailField(sendResetCode)}
            <SubmitButton
              pending={requestPasswordReset.isPending}
              disabled={!emailValid}
              onPress={sendResetCode}
            >
              {t("sendResetCode")}
            </SubmitButton>
          </>
        ) : (
          <>
            {sentLine}
            {codeField()}
            <PasswordField
              value={newPassword}
              onValueChange={setNewPassword}
              onEnter={submitReset}
              autoComplete="new-password"
              label={t("newPasswordPlaceholder")}
            />
            <SubmitButton pending={resetPassword.isPending} disabled={!canReset} onPress={submitReset}>
              {t("resetSubmit")}
            </SubmitButton>
            {resendLink(requestPasswordReset.isPending, sendResetCode)}
          </>
        )}
        <div className="text-center">
          <button
            type="button"
            className={linkButton}
            onClick={() => {
              setMode("login");
              setResetStep("email");
            }}
          >
            {t("backToLogin")}
          </button>
        </div>
      </div>
    );
  }

  return (
    <Tabs.Root value={tab} onValueChange={(value) => setTab(value as LoginTab)} className="space-y-4">
      <Tabs.List className="flex gap-1 rounded-xl bg-slate-100 p-1 dark:bg-slate-950">
        <Tabs.Trigger value="code" className={tabClass}>
          {t("tabCodeLogin")}
        </Tabs.Trigger>
        <Tabs.Trigger value="password" className={tabClass}>
          {t("tabPasswordLogin")}
        </Tabs.Trigger>
      </Tabs.List>

      <Tabs.Content value="code" className="space-y-4 outline-none">
        {codeStep === "email" ? (
          <>
            {emailField(sendLoginCode)}
            <SubmitButton pending={requestLoginCode.isPending} disabled={!emailValid} onPress={sendLoginCode}>
              {t("sendCode")}
            </SubmitButton>
          </>
        ) : (
          <>
            {sentLine}
            {tries > 0 ? (
              <>
                {codeField(verifyCode)}
                {tries < CODE_TRIES && (
                  <p className={`m-0 ${mutedText}`} role="status">
                    {t("codeTriesLeft", { count: tries })}
                  </p>
                )}
                <SubmitButton
                  pending={verifyLoginCode.isPending}
                  disabled={!isCodeComplete(code)}
                  onPress={verifyCode}
                >
                  {t("verifyLogin")}
                </SubmitButton>
              </>
            ) : (
              <p className="m-0 text-sm text-red-600 dark:text-red-400" role="alert">
                {t("codeTriesUsedUp")}
              </p>
            )}
            {resendLink(requestLoginCode.isPending, sendLoginCode)}
          </>
        )}
      </Tabs.Content>

      <Tabs.Content value="password" className="space-y-4 outline-none">
        {emailField(submitPassword)}
        <PasswordField
          value={password}
          onValueChange={setPassword}
          onEnter={submitPassword}
          autoComplete="current-password"
          label={t("passwordPlaceholder")}
        />
        <SubmitButton
          pending={loginWithPassword.isPending}
          disabled={!canLoginWithPassword}
          onPress={submitPassword}
        >
          {t("loginWithPassword")}
        </SubmitButton>
        <div className="text-right">
          <button
            type="button"
            className={linkButton}
            onClick={() => {
              setMode("forgot");
              setResetStep("email");
            }}
          >
            {t("forgotPassword")}
          </button>
        </div>
      </Tabs.Content>
    </Tabs.Root>
  );
}
