// The two mobile-shell plugins the update flow calls. The shell lies outside
// this program; these are the parts of its plugins we rely on.

export interface AppInfoPlugin {
  getInfo?(): Promise<{ version?: unknown }>;
}

export interface ApkInstallerPlugin {
  /** Downloads the APK and hands it to the system installer; rejects with "NEED_INSTALL_PERMISSION" in its message when installing from outside the store is not allowed. */
  downloadAndInstall?(options: { url: string }): Promise<unknown>;
}
