import * as Dialog from "@radix-ui/react-dialog";
import { useEffect, useState } from "react";
import { CloseIcon, NoticeIcon } from "../../app/components/icons";
import { detectEnvironment } from "../../core/environment";
import { AppLink } from "../../core/frame";
import { useLocale, useTexts } from "../../core/i18n";
import { localDateText, noticeDiary } from "../catalogue/daily-notice";

/** The support Telegram account, without "@"; a deployment setting. */
const SUPPORT_TELEGRAM = (import.meta.env.VITE_SUPPORT_TELEGRAM || "morvik_support").replace(/^@/, "");

const today = () => localDateText(new Date());

/** The "before you buy" button and dialog; the dialog also opens by itself once a day. */
export function PurchaseNotice() {
  const t = useTexts("home");
  const { locale } = useLocale();
  const [open, setOpen] = useState(false);

  useEffect(() => {
    // The mobile app has no notice; asked here because the first render does not know the setting yet.
    if (detectEnvironment().isMobileApp) return;
    if (noticeDiary.claim(today())) setOpen(true);
  }, []);

  return (
    <Dialog.Root open={open} onOpenChange={setOpen}>
      <Dialog.Trigger
        onClick={() => noticeDiary.markShown(today())}
        className="inline-flex h-10 items-center gap-1.5 rounded-xl border border-amber-200 bg-amber-50 px-3 text-sm font-medium text-amber-800 shadow-sm transition hover:bg-amber-100 dark:border-amber-500/30 dark:bg-amber-500/10 dark:text-amber-300 dark:hover:bg-amber-500/20"
      >
        <NoticeIcon />
        {t("buyNotice")}
      </Dialog.Trigger>
      <Dialog.Portal>
        <Dialog.Overlay className="fixed inset-0 z-50 bg-slate-950/40 backdrop-blur-[2px]" />
        <Dialog.Content className="fixed top-1/2 left-1/2 z-50 w-[calc(100vw-2rem)] max-w-md -translate-x-1/2 -translate-y-1/2 rounded-2xl border border-slate-200 bg-white p-6 text-slate-700 shadow-2xl outline-none dark:border-slate-700 dark:bg-slate-900 dark:text-slate-300">
          <Dialog.Close
            className="absolute top-3 right-3 inline-flex size-8 items-center justify-center rounded-lg text-slate-400 hover:bg-slate-100 hover:text-slate-600 dark:hover:bg-slate-800 dark:hover:text-slate-200"
            aria-label={locale === "zh" ? "关闭" : "Close"}
          >
            <CloseIcon />
          </Dialog.Close>
          <p className="m-0 text-xs font-semibold tracking-widest text-amber-600 uppercase dark:text-amber-400">
            {t("noticeLabel")}
          </p>
          <Dialog.Title className="mt-1 mb-0 text-lg font-bold text-slate-900 dark:text-white">
            {t("noticeTitle")}
          </Dialog.Title>
          <Dialog.Description asChild>
            <div className="mt-4 flex flex-col gap-3 text-sm leading-relaxed">
              <p className="m-0">{t("noticeContent1")}</p>
              <p className="m-0">{t("noticeContent2")}</p>
              <p className="m-0">
                {t("support")}{" "}
                <AppLink
                  href={`https://t.me/${SUPPORT_TELEGRAM}`}
                  target="_blank"
                  rel="noopener noreferrer"
                  className="font-medium text-blue-600 hover:underline dark:text-blue-400"
                >
                  @{SUPPORT_TELEGRAM}
                </AppLink>
              </p>
            </div>
          </Dialog.Description>
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
