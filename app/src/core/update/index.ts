// The app's self-update: the check against the published version, the
// installation through the shell, and the screens that show both.

export { checkForUpdate, getShellVersion, platformRelease, type PlatformRelease } from "./check";
export {
  AUTO_INSTALL_UNSUPPORTED,
  canAutoInstall,
  installableUrl,
  INVALID_INSTALLER_URL,
  NEED_INSTALL_PERMISSION,
  startUpdateInstall,
} from "./install";
export {
  DownloadProgress,
  progressBarWidth,
  resetDownloadProgress,
  UpdateState,
  useDownloadProgress,
  useUpdateState,
  type UpdateProgressPayload,
  type UpdateStatus,
} from "./update-state";
export { formatVersion, isNewerVersion } from "./versions";
export { SidebarUpdateEntry } from "./SidebarUpdateEntry";
export { UpdateCard } from "./UpdateCard";
export { UpdateCheckOnMount } from "./UpdateCheckOnMount";
export { UpdateProgressBar } from "./UpdateProgressBar";
