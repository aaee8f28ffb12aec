import type zh from "../zh/download";

export default {
  title: "ソラバコアプリをダウンロード",
  subtitle:
    "デスクトップでもスマホでも、注文確認・チャージ・アカウント購入・サポートへの相談がいつでもできます。",
  recommended: "おすすめ",
  version: "バージョン {version}",
  action: "ダウンロード",
  comingSoon: "近日公開",
  scanToInstall: "スマホでスキャンしてダウンロード",
  windowsName: "Windows",
  macosName: "macOS",
  linuxName: "Linux",
  androidName: "Android",
  iosName: "iOS",
  windowsMeta: "Windows 10 / 11 · 64 ビット版インストーラー",
  macosMeta: "macOS 12 以降 · Intel / Apple シリコン両対応",
  linuxMeta: "Debian / Ubuntu · 64 ビット版 .deb パッケージ",
  androidMeta: "Android 6.0 以降 · APK を直接インストール",
  iosMeta: "iPhone / iPad",
  iosNote: "App Store 版は準備中です",
  safetyNote:
    "インストーラーはすべてソラバコが公式にビルド・配布しているものです。必ずこのページからダウンロードしてください。Windows で初回起動時に SmartScreen の警告が表示された場合は、「詳細情報」をクリックしてから「実行」をクリックしてください。",
  webHint: "インストールしなくても、Web 版をそのままご利用いただけます。",
  openWeb: "Web 版を使い続ける",
} satisfies typeof zh;
