// Window events the chat answers and the one it sends.

/** Opens the panel, or closes it when open. */
export { TOGGLE_SUPPORT_EVENT } from "../core/frame/chrome";
export const OPEN_SUPPORT_EVENT = "morvik:open-support";
/** For an optional page companion; nothing in this client listens. */
export const SUPPORT_ACTIVITY_EVENT = "rave:support";

export interface PanelRect {
  x: number;
  y: number;
  w: number;
  h: number;
}

export interface SupportActivity {
  phase: "open" | "close" | "typing";
  text?: string;
  /** The panel's box while it is shown. */
  rect?: PanelRect;
}

export function rectOf(element: Element | null): PanelRect | undefined {
  if (!element) return undefined;
  const { x, y, width, height } = element.getBoundingClientRect();
  return { x, y, w: width, h: height };
}

export function announceSupportActivity(activity: SupportActivity): void {
  window.dispatchEvent(new CustomEvent<SupportActivity>(SUPPORT_ACTIVITY_EVENT, { detail: activity }));
}
