import { useEffect, useState } from "react";

// The crypto payment's countdown: mm:ss, red for the last five minutes, stopping at zero.

export const COUNTDOWN_URGENT_SECONDS = 300;

/** "20:00" for 1200 seconds; minutes may pass 59. */
export function countdownText(seconds: number): string {
  const left = Math.max(0, Math.floor(seconds));
  const pad = (value: number) => String(value).padStart(2, "0");
  return `${pad(Math.floor(left / 60))}:${pad(left % 60)}`;
}

export function isCountdownUrgent(seconds: number): boolean {
  return seconds <= COUNTDOWN_URGENT_SECONDS;
}

/**
 * Seconds left of `start.seconds`, counted down once a second while `running`.
 * Opening again, or a new `start` object (new payment details), starts from
 * its value again. Counting from the start time keeps it right when the
 * page's timers are slowed down.
 */
export function useCountdown(start: { seconds: number } | null, running: boolean): number {
  const [tick, setTick] = useState<{ from: { seconds: number } | null; left: number }>({
    from: null,
    left: 0,
  });
  useEffect(() => {
    if (!running || !start) return;
    const startedAt = Date.now();
    setTick({ from: start, left: start.seconds });
    const timer = setInterval(() => {
      const left = Math.max(0, start.seconds - Math.floor((Date.now() - startedAt) / 1000));
      setTick({ from: start, left });
      if (left === 0) clearInterval(timer);
    }, 1000);
    return () => clearInterval(timer);
  }, [start, running]);
  if (!start) return 0;
  return tick.from === start ? tick.left : start.seconds;
}
