import * as Dialog from "@radix-ui/react-dialog";
import * as Popover from "@radix-ui/react-popover";
import { useState } from "react";
import { PersonIcon } from "../../app/components/icons";
import { useStore } from "../../core/frame";
import { desktopSidebarCollapsed } from "../../core/frame/chrome";
import { useTexts } from "../../core/i18n";
import { useAdminSession } from "./session-context";

/** The desktop sidebar's account area in the console: who is signed in, and signing out after a confirmation. */
export function AdminAccountMenu() {
  const t = useTexts("admin");
  const { email, logout } = useAdminSession();
  const collapsed = useStore(desktopSidebarCollapsed);
  const [open, setOpen] = useState(false);
  const [confirming, setConfirming] = useState(false);
  const label = t("adminAccountLabel");

  return (
    <>
      <Popover.Root open={open} onOpenChange={setOpen}>
        <Popover.Trigger
          className="admin-account-trigger"
          aria-label={collapsed ? label : undefined}
          title={collapsed ? email || label : undefined}
        >
          <PersonIcon size={18} />
          {!collapsed && (
            <span className="admin-account-names">
              <span className="admin-account-role">{label}</span>
              {email && <span className="admin-account-email">{email}</span>}
            </span>
          )}
        </Popover.Trigger>
        <Popover.Portal>
          <Popover.Content side="top" align="start" sideOffset={8} className="admin-popover">
            <div className="admin-popover-head">
              <span className="admin-account-role">{label}</span>
              <span className="admin-account-email">{email || "—"}</span>
            </div>
            <button
              type="button"
              className="admin-popover-entry"
              data-tone="danger"
              onClick={() => {
                setOpen(false);
                setConfirming(true);
              }}
            >
              {"🚪 " + t("adminLogout")}
            </button>
          </Popover.Content>
        </Popover.Portal>
      </Popover.Root>

      <Dialog.Root open={confirming} onOpenChange={setConfirming}>
        <Dialog.Portal>
          <Dialog.Overlay className="admin-dialog-overlay" />
          <Dialog.Content className="admin-dialog">
            <Dialog.Title className="admin-dialog-title">{t("adminLogoutConfirmTitle")}</Dialog.Title>
            <Dialog.Description className="admin-dialog-text">
              {t("adminLogoutConfirmDesc")}
            </Dialog.Description>
            <div className="admin-dialog-actions">
              <Dialog.Close className="admin-button admin-button-secondary">
                {t("adminLogoutCancel")}
              </Dialog.Close>
              <button
                type="button"
                className="admin-button admin-button-danger"
                onClick={() => {
                  setConfirming(false);
                  logout();
                }}
              >
                {t("adminLogout")}
              </button>
            </div>
          </Dialog.Content>
        </Dialog.Portal>
      </Dialog.Root>
    </>
  );
}
