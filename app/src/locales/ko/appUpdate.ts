import type zh from "../zh/appUpdate";

export default {
  title: "앱 업데이트",
  upToDate: "최신 버전입니다",
  available: "새 버전 {version} 사용 가능",
  checking: "확인 중…",
  checkNow: "업데이트 확인",
  download: "지금 업데이트",
  error: "확인에 실패했습니다. 잠시 후 다시 시도해 주세요",
  unsupported: "현재 환경에서는 버전을 확인할 수 없습니다",
  installNow: "지금 업데이트",
  installing: "업데이트 다운로드 중…",
  installStarted: "설치 프로그램을 실행했습니다. 안내에 따라 설치를 완료해 주세요",
  installPermission:
    "먼저 시스템 설정에서 “출처를 알 수 없는 앱 설치”를 허용한 뒤 돌아와서 다시 시도해 주세요",
  installFailed: "자동 설치에 실패했습니다. 직접 다운로드하여 설치해 주세요",
} satisfies typeof zh;
