import { useState } from "react";
import { toast } from "../core/frame";
import { useTexts } from "../core/i18n";
import { useRpc } from "../core/rpc";
import { AccountSubpage } from "./AccountSubpage";
import { useCustomer } from "./customer-provider";
import { PasswordField, SubmitButton } from "./fields";
import { canSavePassword, passwordChangeProblem } from "./login-rules";
import { card, mutedText } from "../shared/ui";

/** Setting a first password, or changing it with the current one. */
export function SecurityPage() {
  const t = useTexts("account");
  return (
    <AccountSubpage page="security" title={t("securityTitle")}>
      <PasswordForm />
    </AccountSubpage>
  );
}

function PasswordForm() {
  const t = useTexts("account");
  const { token, account, refetch } = useCustomer();
  const setPassword = useRpc().account.setPassword.useMutation();
  const [currentPassword, setCurrentPassword] = useState("");
  const [newPassword, setNewPassword] = useState("");
  const [confirmation, setConfirmation] = useState("");

  const hasPassword = account?.hasPassword === true;
  const change = { hasPassword, currentPassword, newPassword, confirmation };

  const save = () => {
    if (setPassword.isPending) return;
    const problem = passwordChangeProblem(change);
    if (problem) {
      toast.error(t(problem));
      return;
    }
    setPassword.mutate(
      { sessionToken: token, newPassword, ...(hasPassword && { currentPassword }) },
      {
        onSuccess: () => {
          toast.success(t("passwordSaved"));
          setCurrentPassword("");
          setNewPassword("");
          setConfirmation("");
          refetch();
        },
        onError: (error) => toast.error(error.message),
      },
    );
  };

  return (
    <section className={card}>
      <h2 className="m-0 text-lg font-semibold">
        {hasPassword ? t("changePasswordTitle") : t("setPasswordTitle")}
      </h2>
      <p className={`mt-1 mb-5 ${mutedText}`}>
        {hasPassword ? t("changePasswordDesc") : t("setPasswordDesc")}
      </p>
      <div className="space-y-3">
        {hasPassword && (
          <PasswordField
            value={currentPassword}
            onValueChange={setCurrentPassword}
            autoComplete="current-password"
            label={t("currentPasswordPlaceholder")}
          />
        )}
        <PasswordField
          value={newPassword}
          onValueChange={setNewPassword}
          autoComplete="new-password"
          label={t("newPasswordPlaceholder")}
        />
        <PasswordField
          value={confirmation}
          onValueChange={setConfirmation}
          onEnter={save}
          autoComplete="new-password"
          label={t("confirmPasswordPlaceholder")}
        />
        <SubmitButton pending={setPassword.isPending} disabled={!canSavePassword(change)} onPress={save}>
          {t("savePassword")}
        </SubmitButton>
      </div>
    </section>
  );
}
