import * as Dialog from "@radix-ui/react-dialog";
import { useTexts } from "../core/i18n";
import { LoginForm } from "./LoginForm";

export interface LoginDialogProps {
  isOpen: boolean;
  onClose(): void;
  onSuccess?(token: string, email: string): void;
}

/** The login form in a modal; it reports success and then closes. Closing discards the form. */
export function LoginDialog({ isOpen, onClose, onSuccess }: LoginDialogProps) {
  const t = useTexts("account");
  return (
    <Dialog.Root open={isOpen} onOpenChange={(open) => !open && onClose()}>
      <Dialog.Portal>
        <Dialog.Overlay className="fixed inset-0 z-[60] bg-slate-950/50 backdrop-blur-[2px]" />
        <Dialog.Content className="fixed top-1/2 left-1/2 z-[61] w-[min(92vw,400px)] -translate-x-1/2 -translate-y-1/2 rounded-2xl border border-slate-200 bg-white p-6 text-slate-900 shadow-xl outline-none dark:border-slate-800 dark:bg-slate-900 dark:text-slate-100">
          <Dialog.Title className="m-0 text-lg font-semibold">{t("loginTitle")}</Dialog.Title>
          <Dialog.Description className="mt-1 mb-5 text-sm text-slate-500 dark:text-slate-400">
            {t("loginSubtitle")}
          </Dialog.Description>
          <LoginForm
            onSuccess={(token, email) => {
              onSuccess?.(token, email);
              onClose();
            }}
          />
          <Dialog.Close
            aria-label="Close"
            className="absolute top-3 right-3 flex h-8 w-8 cursor-pointer items-center justify-center rounded-full border-0 bg-transparent text-lg text-slate-400 hover:bg-slate-100 hover:text-slate-600 dark:hover:bg-slate-800 dark:hover:text-slate-200"
          >
            ×
          </Dialog.Close>
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
