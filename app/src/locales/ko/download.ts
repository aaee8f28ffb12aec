import type zh from "../zh/download";

export default {
  title: "하늘창고 앱 다운로드",
  subtitle: "데스크톱과 모바일에서 언제든 주문 조회, 충전, 계정 구매, 고객센터 상담을 이용하세요.",
  recommended: "추천",
  version: "버전 {version}",
  action: "다운로드",
  comingSoon: "출시 예정",
  scanToInstall: "휴대폰으로 스캔하여 다운로드",
  windowsName: "Windows",
  macosName: "macOS",
  linuxName: "Linux",
  androidName: "Android",
  iosName: "iOS",
  windowsMeta: "Windows 10 / 11 · 64비트 설치 파일",
  macosMeta: "macOS 12 이상 · Intel 및 Apple 실리콘 지원",
  linuxMeta: "Debian / Ubuntu · 64비트 .deb 패키지",
  androidMeta: "Android 6.0 이상 · APK 직접 설치",
  iosMeta: "iPhone / iPad",
  iosNote: "App Store 버전 준비 중",
  safetyNote:
    "모든 설치 파일은 하늘창고가 공식적으로 빌드하고 배포합니다. 반드시 이 페이지에서만 다운로드하세요. Windows에서 처음 실행할 때 SmartScreen 경고가 나타나면 “추가 정보”를 누른 다음 “실행”을 누르세요.",
  webHint: "설치하지 않아도 웹 버전을 바로 이용할 수 있습니다.",
  openWeb: "웹 버전으로 계속하기",
} satisfies typeof zh;
