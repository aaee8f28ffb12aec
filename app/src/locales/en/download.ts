import type zh from "../zh/download";

export default {
  title: "Download the Zentro app",
  subtitle: "Desktop and mobile clients — track orders, top up, and buy accounts anywhere.",
  recommended: "Recommended for you",
  version: "Version {version}",
  action: "Download",
  comingSoon: "Coming soon",
  scanToInstall: "Scan to install on your phone",
  windowsName: "Windows",
  macosName: "macOS",
  linuxName: "Linux",
  androidName: "Android",
  iosName: "iOS",
  windowsMeta: "Windows 10 / 11 · 64-bit installer",
  macosMeta: "macOS 12+ · Universal (Intel & Apple Silicon)",
  linuxMeta: "Debian / Ubuntu · 64-bit .deb package",
  androidMeta: "Android 6.0+ · direct APK",
  iosMeta: "iPhone / iPad",
  iosNote: "App Store build in progress",
  safetyNote:
    "Every installer is built and published officially by Zentro; download them from this page only. If Windows shows a SmartScreen prompt on first start, click “More info”, then “Run anyway”.",
  webHint: "No install needed — the web version works too.",
  openWeb: "Continue on the web",
} satisfies typeof zh;
