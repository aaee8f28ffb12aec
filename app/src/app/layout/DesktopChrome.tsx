import { UpdateProgressBar } from "../../core/update/UpdateProgressBar";
import { useRuntimeEnvironment } from "../../core/use-runtime-environment";
import { DesktopSidebar, type AdminSidebarContent } from "./DesktopSidebar";
import { DesktopTitleBar } from "./DesktopTitleBar";

/** Title bar and sidebar of the desktop client; nothing elsewhere. The console draws it too. */
export function DesktopChrome({ admin }: { admin?: AdminSidebarContent }) {
  const { isDesktopApp, os } = useRuntimeEnvironment();
  if (!isDesktopApp) return null;
  return (
    <>
      <DesktopTitleBar macos={os === "macos"} />
      <DesktopSidebar admin={admin} />
      <UpdateProgressBar />
    </>
  );
}
