import { useEffect, useState } from "react";
import {
  ADMIN_PATH,
  ADMIN_PULL,
  PULL_AT_REST,
  isAdminKeyChord,
  pullIndicator,
  watchMousePull,
  watchTouchPull,
} from "../../core/frame/admin-entry";
import { hapticPulse } from "../../core/frame/mobile-plugins";
import { useAppRouter, useCurrentPath } from "../../core/frame/use-app-router";
import { useTexts } from "../../core/i18n";
import { useRuntimeEnvironment } from "../../core/use-runtime-environment";
import { ArrowDownIcon } from "../components/icons";

/** The hidden ways into the console, in the desktop and mobile apps only. */
export function AdminPullGesture() {
  const { isDesktopApp, isMobileApp } = useRuntimeEnvironment();
  const path = useCurrentPath();
  const router = useAppRouter();
  const t = useTexts("nav");
  const [pull, setPull] = useState(PULL_AT_REST);
  const inApp = isDesktopApp || isMobileApp;
  const onHome = path === "/";

  useEffect(() => {
    if (!inApp) return;
    const onKeyDown = (event: KeyboardEvent) => {
      if (!isAdminKeyChord(event)) return;
      event.preventDefault();
      router.push(ADMIN_PATH);
    };
    window.addEventListener("keydown", onKeyDown);
    return () => window.removeEventListener("keydown", onKeyDown);
  }, [inApp, router]);

  useEffect(() => {
    if (!onHome || !(isMobileApp || isDesktopApp)) return;
    const callbacks = { onChange: setPull, onOpen: () => router.push(ADMIN_PATH) };
    const stop = isMobileApp
      ? watchTouchPull(callbacks, () => hapticPulse(ADMIN_PULL.vibrateMs))
      : watchMousePull(callbacks);
    return () => {
      stop();
      setPull(PULL_AT_REST);
    };
  }, [onHome, isMobileApp, isDesktopApp, router]);

  if (pull.offset <= 0) return null;
  const { shift, opacity } = pullIndicator(pull.offset);
  return (
    <div
      className="admin-pull-indicator"
      data-armed={pull.armed ? "" : undefined}
      style={{ transform: `translate(-50%, ${shift}px)`, opacity }}
      aria-hidden="true"
    >
      <ArrowDownIcon size={14} strokeWidth={1.8} className="admin-pull-arrow" />
      <span>{pull.armed ? t("releaseToAdmin") : t("pullToAdmin")}</span>
    </div>
  );
}
