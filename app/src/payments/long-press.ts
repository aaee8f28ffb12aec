// A press held still on the QR code for 600 ms saves it (mobile app only).

export const LONG_PRESS_MS = 600;
/** Moving farther than this from the starting point cancels the press. */
export const LONG_PRESS_SLOP_PX = 10;

export interface LongPress {
  start(x: number, y: number): void;
  move(x: number, y: number): void;
  /** Lifting, leaving or cancelling. */
  stop(): void;
}

export function createLongPress(onLongPress: () => void): LongPress {
  let timer: ReturnType<typeof setTimeout> | null = null;
  let origin = { x: 0, y: 0 };
  const stop = () => {
    if (timer !== null) clearTimeout(timer);
    timer = null;
  };
  return {
    start(x, y) {
      stop();
      origin = { x, y };
      timer = setTimeout(() => {
        timer = null;
        onLongPress();
      }, LONG_PRESS_MS);
    },
    move(x, y) {
      if (timer === null) return;
      const dx = x - origin.x;
      const dy = y - origin.y;
      if (dx * dx + dy * dy > LONG_PRESS_SLOP_PX * LONG_PRESS_SLOP_PX) stop();
    },
    stop,
  };
}
