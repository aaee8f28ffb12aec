import { progressBarWidth, useDownloadProgress } from "./update-state";

/** A 3 px bar across the top of the window while the installer downloads. */
export function UpdateProgressBar() {
  const progress = useDownloadProgress();
  if (!progress.active) return null;
  const { percent, pulsing } = progressBarWidth(progress);
  return (
    <div
      role="progressbar"
      aria-valuemin={0}
      aria-valuemax={100}
      aria-valuenow={pulsing ? undefined : Math.round(percent)}
      className="pointer-events-none fixed inset-x-0 top-0 z-[100] h-[3px]"
    >
      <div
        className={`h-full bg-[var(--accent-color)] transition-[width] duration-200 ${pulsing ? "animate-pulse" : ""}`}
        style={{ width: `${percent}%` }}
      />
    </div>
  );
}
