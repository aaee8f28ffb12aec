import { useCallback, useEffect, useState } from "react";

/**
 * Whole seconds left until a deadline, updated once a second; `start(n)` sets
 * a new deadline n seconds away. Counting from the deadline keeps the figure
 * right even when the page's timers run late.
 */
export function useCountdown(): [seconds: number, start: (seconds: number) => void] {
  const [deadline, setDeadline] = useState(0);
  const [now, setNow] = useState(() => Date.now());

  useEffect(() => {
    if (deadline <= Date.now()) return;
    const timer = setInterval(() => {
      const time = Date.now();
      setNow(time);
      if (time >= deadline) clearInterval(timer);
    }, 1000);
    return () => clearInterval(timer);
  }, [deadline]);

  const start = useCallback((seconds: number) => {
    const time = Date.now();
    setNow(time);
    setDeadline(time + seconds * 1000);
  }, []);

  return [Math.max(0, Math.ceil((deadline - now) / 1000)), start];
}
