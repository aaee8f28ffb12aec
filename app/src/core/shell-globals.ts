// The objects the two app shells put on the page's window. The desktop shell
// injects its script object and internal bridge before any page script runs;
// the mobile shell exposes its platform check and plugins.

/** What a host-to-page event handler receives. */
export interface DesktopShellEvent<T = unknown> {
  event: string;
  payload: T;
}

export type DesktopShellUnlisten = () => void;

/** The desktop shell's script object (`window.__MORVIK__`). */
export interface DesktopShellScript {
  core?: {
    invoke<T = unknown>(cmd: string, args?: Record<string, unknown>): Promise<T>;
  };
  event?: {
    listen<T = unknown>(
      event: string,
      handler: (event: DesktopShellEvent<T>) => void,
    ): Promise<DesktopShellUnlisten>;
  };
  app?: {
    getVersion(): Promise<string>;
  };
  window?: {
    minimize(): Promise<void>;
    toggleMaximize(): Promise<void>;
    close(): Promise<void>;
    startDragging(): Promise<void>;
    isMaximized(): Promise<boolean>;
  };
}

/** The desktop shell's internal bridge (`window.__MORVIK_INTERNALS__`). */
export interface DesktopShellBridge {
  invoke<T = unknown>(cmd: string, args?: Record<string, unknown>): Promise<T>;
}

/** The mobile shell's global (`window.MorvikMobile`). */
export interface MobileShell {
  isNativePlatform(): boolean;
  /** Read through `mobilePlugin` (mobile-plugin.ts). */
  Plugins?: Record<string, unknown>;
}

declare global {
  interface Window {
    __MORVIK__?: DesktopShellScript;
    __MORVIK_INTERNALS__?: DesktopShellBridge;
    MorvikMobile?: MobileShell;
  }
}
