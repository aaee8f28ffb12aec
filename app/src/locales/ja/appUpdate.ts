import type zh from "../zh/appUpdate";

export default {
  title: "アプリの更新",
  upToDate: "最新バージョンです",
  available: "新しいバージョン {version} があります",
  checking: "確認中…",
  checkNow: "更新を確認",
  download: "今すぐ更新",
  error: "確認に失敗しました。しばらくしてから再度お試しください",
  unsupported: "この環境ではバージョンを確認できません",
  installNow: "今すぐ更新",
  installing: "アップデートをダウンロード中…",
  installStarted: "インストーラーを起動しました。画面の案内に従ってインストールを完了してください",
  installPermission:
    "先にシステム設定で「不明なアプリのインストール」を許可してから、戻って再度お試しください",
  installFailed: "自動インストールに失敗しました。手動でダウンロードしてインストールしてください",
} satisfies typeof zh;
