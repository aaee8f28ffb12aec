import { useEffect, useRef, useState, type ReactNode } from "react";
import { ArrowDownIcon, CheckIcon, SpinnerIcon } from "../app/components/icons";
import { hapticPulse } from "../core/frame/mobile-plugins";
import { useTexts } from "../core/i18n";
import {
  createPullGesture,
  indicatorPlacement,
  PULL_VIBRATE_MS,
  REFRESH_DONE_MS,
  REFRESH_MIN_MS,
  REFRESH_REST_OFFSET_PX,
  SPRING_BACK_TRANSITION,
} from "./pull-to-refresh";

type Phase = "idle" | "refreshing" | "done";

const pageScrollTop = () => document.scrollingElement?.scrollTop ?? window.scrollY;
const sleep = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

/**
 * Pull the page down from its top and release to run `onRefresh`. The
 * "refreshing" state lasts at least 600 ms, then "updated" shows for 900 ms.
 */
export function PullToRefresh({
  onRefresh,
  children,
}: {
  onRefresh(): Promise<unknown>;
  children: ReactNode;
}) {
  const t = useTexts("account");
  const [drag, setDrag] = useState<{ offset: number; armed: boolean } | null>(null);
  const [phase, setPhase] = useState<Phase>("idle");
  const phaseRef = useRef<Phase>("idle");
  const onRefreshRef = useRef(onRefresh);
  useEffect(() => {
    onRefreshRef.current = onRefresh;
  }, [onRefresh]);

  useEffect(() => {
    let alive = true;
    const gesture = createPullGesture();
    const enter = (next: Phase) => {
      phaseRef.current = next;
      if (alive) setPhase(next);
    };
    const refresh = async () => {
      enter("refreshing");
      const started = Date.now();
      await Promise.allSettled([onRefreshRef.current()]);
      const left = REFRESH_MIN_MS - (Date.now() - started);
      if (left > 0) await sleep(left);
      enter("done");
      await sleep(REFRESH_DONE_MS);
      enter("idle");
    };

    const onStart = (event: TouchEvent) => {
      const touch = event.touches[0];
      if (touch) gesture.start(touch.clientY, pageScrollTop(), phaseRef.current !== "idle");
    };
    const onMove = (event: TouchEvent) => {
      const touch = event.touches[0];
      if (!touch) return;
      const frame = gesture.move(touch.clientY, pageScrollTop());
      if (frame?.pulse) hapticPulse(PULL_VIBRATE_MS);
      setDrag(frame && { offset: frame.offset, armed: frame.armed });
    };
    const onEnd = () => {
      setDrag(null);
      if (gesture.end()) void refresh();
    };

    const passive = { passive: true } as const;
    window.addEventListener("touchstart", onStart, passive);
    window.addEventListener("touchmove", onMove, passive);
    window.addEventListener("touchend", onEnd, passive);
    window.addEventListener("touchcancel", onEnd, passive);
    return () => {
      alive = false;
      window.removeEventListener("touchstart", onStart);
      window.removeEventListener("touchmove", onMove);
      window.removeEventListener("touchend", onEnd);
      window.removeEventListener("touchcancel", onEnd);
    };
  }, []);

  const dragging = drag !== null && drag.offset > 0;
  const offset = dragging ? drag.offset : phase === "idle" ? 0 : REFRESH_REST_OFFSET_PX;
  const armed = dragging && drag.armed;
  const indicator = indicatorPlacement(offset, dragging);
  const filled = armed || phase !== "idle";

  let icon: ReactNode;
  let label: string;
  if (phase === "refreshing") [icon, label] = [<SpinnerIcon key="s" />, t("refreshing")];
  else if (phase === "done") [icon, label] = [<CheckIcon key="c" />, t("refreshed")];
  else if (armed) [icon, label] = [<ArrowDownIcon key="a" className="rotate-180" />, t("releaseToRefresh")];
  else [icon, label] = [<ArrowDownIcon key="a" />, t("pullToRefresh")];

  return (
    <div className="relative">
      {indicator.shown && (
        <div
          role="status"
          data-testid="pull-indicator"
          className={`pointer-events-none absolute left-1/2 -top-7 z-10 flex h-8 items-center gap-1.5 rounded-full px-3.5 text-xs font-medium shadow-md ${
            filled
              ? "bg-emerald-500 text-white dark:bg-emerald-600"
              : "bg-white text-slate-600 dark:bg-slate-800 dark:text-slate-200"
          }`}
          style={{
            transform: `translate(-50%, ${indicator.shiftPx}px)`,
            opacity: indicator.opacity,
            transition: dragging ? "none" : SPRING_BACK_TRANSITION,
          }}
        >
          {icon}
          <span>{label}</span>
        </div>
      )}
      <div
        data-testid="pull-content"
        style={{
          transform: offset > 0 ? `translateY(${offset}px)` : undefined,
          transition: dragging ? "none" : SPRING_BACK_TRANSITION,
        }}
      >
        {children}
      </div>
    </div>
  );
}
