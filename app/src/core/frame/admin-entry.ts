// The hidden ways into the console from the desktop and mobile apps. The pull
// gesture's part lives in admin-pull.ts, loaded only where it can run.

export const ADMIN_PATH = "/admin";

/** Ctrl+Shift+Alt+A, the letter in either case. */
export function isAdminKeyChord(event: {
  ctrlKey: boolean;
  shiftKey: boolean;
  altKey: boolean;
  key: string;
  code?: string;
}): boolean {
  // With Alt held some layouts report another character; the physical key still says A.
  const isA = event.key.toLowerCase() === "a" || event.code === "KeyA";
  return event.ctrlKey && event.shiftKey && event.altKey && isA;
}
