import type zh from "../zh/appUpdate";

export default {
  title: "App update",
  upToDate: "You're on the latest version",
  available: "New version {version} available",
  checking: "Checking…",
  checkNow: "Check for updates",
  download: "Update now",
  error: "Check failed, please try again later",
  unsupported: "Version can't be detected here",
  installNow: "Update now",
  installing: "Downloading update…",
  installStarted: "System installer launched. Follow the prompts to finish.",
  installPermission:
    "Allow “Install unknown apps” in the system settings first, then come back and try again.",
  installFailed: "Automatic install failed. Please download and install manually.",
} satisfies typeof zh;
