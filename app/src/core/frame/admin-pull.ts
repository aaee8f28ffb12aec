// The pull gesture into the console on the apps' home page. Loaded on demand
// with the layout's AdminPullGesture, so the storefront's first load is spared it.

export const ADMIN_PULL = {
  /** Pull distance at which releasing opens the console. */
  armDistance: 190,
  /** The content follows the pointer at this fraction of the distance ... */
  damping: 0.5,
  /** ... up to this offset. */
  maxOffset: 140,
  /** The indicator fades in over this much offset. */
  fadeInOffset: 44,
  /** Scrolled by at most this much counts as "at the top". */
  topTolerance: 4,
  /** A mouse drag starts only after this distance, so plain clicks stay clicks. */
  mouseDragStart: 10,
  /** Haptic fallback pulse. */
  vibrateMs: 28,
  releaseTransition: "transform 0.28s cubic-bezier(0.22, 1, 0.36, 1)",
} as const;

export interface PullState {
  /** How far the content is shifted down, in px. */
  offset: number;
  armed: boolean;
}

export const PULL_AT_REST: PullState = { offset: 0, armed: false };

export function pullState(distance: number): PullState {
  if (distance <= 0) return PULL_AT_REST;
  return {
    offset: Math.min(distance * ADMIN_PULL.damping, ADMIN_PULL.maxOffset),
    armed: distance >= ADMIN_PULL.armDistance,
  };
}

/** Where the indicator pill sits and how opaque it is for a given offset. */
export function pullIndicator(offset: number): { shift: number; opacity: number } {
  return { shift: Math.max(0, offset - 8), opacity: Math.min(offset / ADMIN_PULL.fadeInOffset, 1) };
}

export function isAtTop(scrolled: number): boolean {
  return scrolled <= ADMIN_PULL.topTolerance;
}

export interface PullCallbacks {
  onChange(state: PullState): void;
  onOpen(): void;
}

const siteMain = () => document.querySelector<HTMLElement>(".site-main");

/** The content follows the pull without animation. */
function shiftContent(offset: number): void {
  const content = siteMain();
  if (!content) return;
  content.style.transition = "none";
  content.style.transform = `translateY(${offset}px)`;
}

/** The content springs back; the inline transition goes once it has. */
function releaseContent(): void {
  const content = siteMain();
  if (!content || !content.style.transform) return;
  content.style.transition = ADMIN_PULL.releaseTransition;
  content.style.transform = "";
  content.addEventListener("transitionend", () => (content.style.transition = ""), { once: true });
}

/** Touch pull on the mobile home page. Returns the function that stops watching. */
export function watchTouchPull({ onChange, onOpen }: PullCallbacks, pulse: () => void): () => void {
  let tracking = false;
  let startY = 0;
  let distance = 0;
  let armed = false;
  const pageScroll = () => window.scrollY || document.documentElement.scrollTop;

  const reset = () => {
    distance = 0;
    armed = false;
    releaseContent();
    onChange(PULL_AT_REST);
  };
  const onStart = (event: TouchEvent) => {
    const touch = event.touches[0];
    if (!touch || !isAtTop(pageScroll())) return;
    tracking = true;
    startY = touch.clientY;
    distance = 0;
  };
  const onMove = (event: TouchEvent) => {
    const touch = event.touches[0];
    if (!tracking || !touch) return;
    if (!isAtTop(pageScroll())) {
      tracking = false;
      reset();
      return;
    }
    distance = touch.clientY - startY;
    const state = pullState(distance);
    if (state.armed && !armed) pulse();
    armed = state.armed;
    shiftContent(state.offset);
    onChange(state);
  };
  const onEnd = () => {
    const open = tracking && distance >= ADMIN_PULL.armDistance;
    tracking = false;
    reset();
    if (open) onOpen();
  };

  const passive = { passive: true };
  window.addEventListener("touchstart", onStart, passive);
  window.addEventListener("touchmove", onMove, passive);
  window.addEventListener("touchend", onEnd);
  window.addEventListener("touchcancel", onEnd);
  return () => {
    window.removeEventListener("touchstart", onStart);
    window.removeEventListener("touchmove", onMove);
    window.removeEventListener("touchend", onEnd);
    window.removeEventListener("touchcancel", onEnd);
  };
}

/** Mouse pull on the desktop home page's scrolling content area. */
export function watchMousePull({ onChange, onOpen }: PullCallbacks): () => void {
  const content = siteMain();
  if (!content) return () => {};
  let tracking = false;
  let dragging = false;
  let startY = 0;
  let distance = 0;

  const endDrag = () => {
    if (dragging) document.body.style.userSelect = "";
    dragging = false;
    tracking = false;
    distance = 0;
    releaseContent();
    onChange(PULL_AT_REST);
  };
  const onDown = (event: MouseEvent) => {
    if (event.button !== 0 || !isAtTop(content.scrollTop)) return;
    tracking = true;
    dragging = false;
    startY = event.clientY;
    distance = 0;
  };
  const onMove = (event: MouseEvent) => {
    if (!tracking) return;
    if (!isAtTop(content.scrollTop)) {
      endDrag();
      return;
    }
    distance = event.clientY - startY;
    if (!dragging) {
      if (distance < ADMIN_PULL.mouseDragStart) return;
      dragging = true;
      document.body.style.userSelect = "none";
    }
    event.preventDefault();
    const state = pullState(distance);
    shiftContent(state.offset);
    onChange(state);
  };
  const onUp = () => {
    if (!tracking) return;
    const open = dragging && distance >= ADMIN_PULL.armDistance;
    endDrag();
    if (open) onOpen();
  };

  content.addEventListener("mousedown", onDown);
  window.addEventListener("mousemove", onMove);
  window.addEventListener("mouseup", onUp);
  return () => {
    content.removeEventListener("mousedown", onDown);
    window.removeEventListener("mousemove", onMove);
    window.removeEventListener("mouseup", onUp);
    if (dragging) document.body.style.userSelect = "";
  };
}
