// The pull-down gesture of the mobile account page, without the DOM: the
// component feeds it touch positions and the page's scroll offset.

/** A pull begins only this close to the top of the page. */
export const PULL_TOP_SLACK_PX = 4;
/** Finger travel at which releasing refreshes. */
export const PULL_ARM_DISTANCE_PX = 96;
/** The content follows the finger at half speed, up to this far. */
export const PULL_MAX_OFFSET_PX = 96;
const PULL_RESISTANCE = 0.5;
/** Where the content rests while refreshing and while "updated" shows. */
export const REFRESH_REST_OFFSET_PX = 52;
export const REFRESH_MIN_MS = 600;
export const REFRESH_DONE_MS = 900;
export const PULL_VIBRATE_MS = 28;
export const SPRING_BACK_TRANSITION = "transform 0.28s cubic-bezier(0.22,1,0.36,1)";

/** How far the content follows a pull of `distance` pixels. */
export function pullOffset(distance: number): number {
  return distance <= 0 ? 0 : Math.min(distance * PULL_RESISTANCE, PULL_MAX_OFFSET_PX);
}

/** The indicator pill: shown while the content is moved, a little above it, fading in while dragging. */
export function indicatorPlacement(offset: number, dragging: boolean) {
  return {
    shown: offset > 0,
    shiftPx: Math.max(0, offset - 8),
    opacity: dragging ? Math.min(offset / 40, 1) : 1,
  };
}

export interface PullFrame {
  offset: number;
  armed: boolean;
  /** A haptic pulse is due: the pull has just become armed. */
  pulse: boolean;
}

const IDLE_FRAME: PullFrame = { offset: 0, armed: false, pulse: false };

export interface PullGesture {
  /** A touch begins; true when it starts a pull. */
  start(y: number, scrollTop: number, refreshing: boolean): boolean;
  /** The finger moved; null while no pull runs (never started or cancelled by scrolling). */
  move(y: number, scrollTop: number): PullFrame | null;
  /** The touch ended or was cancelled; true when the pull was armed, so a refresh is due. */
  end(): boolean;
}

export function createPullGesture(): PullGesture {
  let startY: number | null = null;
  let armed = false;

  return {
    start(y, scrollTop, refreshing) {
      armed = false;
      startY = !refreshing && scrollTop <= PULL_TOP_SLACK_PX ? y : null;
      return startY !== null;
    },
    move(y, scrollTop) {
      if (startY === null) return null;
      if (scrollTop > PULL_TOP_SLACK_PX) {
        startY = null;
        armed = false;
        return null;
      }
      const distance = y - startY;
      if (distance <= 0) {
        armed = false;
        return IDLE_FRAME;
      }
      const nowArmed = distance >= PULL_ARM_DISTANCE_PX;
      const pulse = nowArmed && !armed;
      armed = nowArmed;
      return { offset: pullOffset(distance), armed, pulse };
    },
    end() {
      const due = startY !== null && armed;
      startY = null;
      armed = false;
      return due;
    },
  };
}
