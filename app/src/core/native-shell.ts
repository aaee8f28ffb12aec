import type { DesktopShellScript, DesktopShellUnlisten } from "./shell-globals";

// The page's side of the desktop shell's script bridge. Outside the desktop
// client there is no bridge: commands reject, listeners and window operations
// do nothing, queries answer with their empty value.

/** Elements carrying this attribute move the window when dragged. */
export const DRAG_REGION_ATTRIBUTE = "data-morvik-drag-region";

export class NativeShellUnavailableError extends Error {
  constructor() {
    super("desktop shell bridge unavailable");
    this.name = "NativeShellUnavailableError";
  }
}

function script(): DesktopShellScript | undefined {
  return typeof window === "undefined" ? undefined : window.__MORVIK__;
}

function bridgeInvoke(): ((cmd: string, args?: Record<string, unknown>) => Promise<unknown>) | undefined {
  if (typeof window === "undefined") return undefined;
  const internals = window.__MORVIK_INTERNALS__;
  if (typeof internals?.invoke === "function") return internals.invoke.bind(internals);
  const core = window.__MORVIK__?.core;
  if (typeof core?.invoke === "function") return core.invoke.bind(core);
  return undefined;
}

export function hasNativeBridge(): boolean {
  return bridgeInvoke() !== undefined;
}

/** Calls a shell command ("install_update", or "plugin:" + set + "|" + op). */
export async function invokeNative<T = unknown>(cmd: string, args?: Record<string, unknown>): Promise<T> {
  const invoke = bridgeInvoke();
  if (!invoke) throw new NativeShellUnavailableError();
  return (await invoke(cmd, args)) as T;
}

/** Listens to a host-to-page event; resolves to the function that stops listening. */
export async function listenNative<T = unknown>(
  event: string,
  handler: (payload: T, event: string) => void,
): Promise<DesktopShellUnlisten> {
  const events = script()?.event;
  if (typeof events?.listen !== "function") return () => {};
  return events.listen<T>(event, (message) => handler(message.payload, message.event));
}

type WindowOperation = "minimize" | "toggleMaximize" | "close" | "startDragging" | "isMaximized";

// The bridge's own command names, used when the script object lacks a helper.
const WINDOW_COMMANDS: Record<WindowOperation, string> = {
  minimize: "plugin:window|minimize",
  toggleMaximize: "plugin:window|toggle_maximize",
  close: "plugin:window|close",
  startDragging: "plugin:window|start_dragging",
  isMaximized: "plugin:window|is_maximized",
};

async function windowOperation<T>(operation: WindowOperation, absent: T): Promise<T> {
  const win = script()?.window;
  if (typeof win?.[operation] === "function") return (await win[operation]()) as T;
  const invoke = bridgeInvoke();
  if (!invoke) return absent;
  return (await invoke(WINDOW_COMMANDS[operation])) as T;
}

export const currentWindow = {
  minimize: (): Promise<void> => windowOperation("minimize", undefined),
  toggleMaximize: (): Promise<void> => windowOperation("toggleMaximize", undefined),
  close: (): Promise<void> => windowOperation("close", undefined),
  startDragging: (): Promise<void> => windowOperation("startDragging", undefined),
  isMaximized: async (): Promise<boolean> => Boolean(await windowOperation("isMaximized", false)),
  /** The client's version, or null outside the desktop client. */
  appVersion: async (): Promise<string | null> => {
    const app = script()?.app;
    if (typeof app?.getVersion === "function") return app.getVersion();
    const invoke = bridgeInvoke();
    if (!invoke) return null;
    const version = await invoke("plugin:app|version");
    return typeof version === "string" ? version : null;
  },
};
