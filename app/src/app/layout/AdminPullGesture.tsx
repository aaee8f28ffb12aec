import { useEffect, useState } from "react";
import {
  ADMIN_PULL,
  PULL_AT_REST,
  pullIndicator,
  watchMousePull,
  watchTouchPull,
} from "../../core/frame/admin-pull";
import { ADMIN_PATH } from "../../core/frame/admin-entry";
import { hapticPulse } from "../../core/frame/mobile-plugins";
import { useAppRouter } from "../../core/frame/use-app-router";
import { useTexts } from "../../core/i18n";
import { ArrowDownIcon } from "../components/icons";

/** Pulling the home page down opens the console: by touch in the mobile app, by mouse in the desktop app. */
export function AdminPullGesture({ touch }: { touch: boolean }) {
  const router = useAppRouter();
  const t = useTexts("nav");
  const [pull, setPull] = useState(PULL_AT_REST);

  useEffect(() => {
    const callbacks = { onChange: setPull, onOpen: () => router.push(ADMIN_PATH) };
    const stop = touch
      ? watchTouchPull(callbacks, () => hapticPulse(ADMIN_PULL.vibrateMs))
      : watchMousePull(callbacks);
    return () => {
      stop();
      setPull(PULL_AT_REST);
    };
  }, [touch, router]);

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
