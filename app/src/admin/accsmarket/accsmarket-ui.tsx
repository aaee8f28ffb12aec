import * as Dialog from "@radix-ui/react-dialog";
import type { ReactNode } from "react";
import { toast } from "../../core/frame/toasts";
import type { useTexts } from "../../core/i18n";
import { accsLogin } from "./accsmarket-api";

export type Texts = ReturnType<typeof useTexts>;
type Fetch = typeof fetch;

export function localTime(ms: number | null | undefined): string {
  return ms ? new Date(ms).toLocaleString() : "—";
}

/** Logs an account in, showing each stage in one loading toast; true on success. */
export async function loginWithToast(
  fetchImpl: Fetch,
  t: Texts,
  body: { email: string; password?: string },
): Promise<boolean> {
  const id = toast.loading(`${t("accsLoginInProgress")}…`);
  const { result, error } = await accsLogin(fetchImpl, body, (step, phase) => {
    const done = phase === "done" ? ` ✓ ${t("accsLoginStepDone")}` : "…";
    toast.loading(`${t("accsLoginInProgress")}: ${t(`accsLoginStep.${step}`)}${done}`, { id });
  });
  if (!result) {
    toast.error(t("accsLoginFailedWithReason", { reason: error ?? "network" }), { id });
    return false;
  }
  if (result["success"] === true) {
    toast.success(t("accsLoginSuccessExpires", { when: localTime(Number(result["expiresAt"])) }), { id });
    return true;
  }
  const code = typeof result["code"] === "string" ? result["code"] : "";
  const reason = String(result["error"] ?? "");
  if (code) toast.error(t(`accsError.${code}`, { ray: String(result["cfRay"] ?? "?"), reason }), { id });
  else toast.error(t("accsLoginFailedWithReason", { reason }), { id });
  return false;
}

export function SimpleDialog({
  title,
  onClose,
  children,
  wide,
}: {
  title: string;
  onClose: () => void;
  children: ReactNode;
  wide?: boolean;
}) {
  return (
    <Dialog.Root open onOpenChange={(open) => !open && onClose()}>
      <Dialog.Portal>
        <Dialog.Overlay className="admin-dialog-overlay" />
        <Dialog.Content
          className={`admin-dialog accs-dialog${wide ? " accs-dialog-wide" : ""}`}
          aria-describedby={undefined}
        >
          <Dialog.Title className="admin-dialog-title">{title}</Dialog.Title>
          {children}
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
