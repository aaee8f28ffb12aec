import { afterEach, describe, expect, it, vi } from "vitest";
import { currentWindow, invokeNative, listenNative, NativeShellUnavailableError } from "./native-shell";

afterEach(() => {
  delete window.__MORVIK__;
  delete window.__MORVIK_INTERNALS__;
});

describe("without the desktop shell", () => {
  it("rejects commands and answers queries with empty values", async () => {
    await expect(invokeNative("install_update", { url: "x" })).rejects.toBeInstanceOf(
      NativeShellUnavailableError,
    );
    const unlisten = await listenNative("update-progress", () => {});
    expect(() => unlisten()).not.toThrow();
    await expect(currentWindow.minimize()).resolves.toBeUndefined();
    await expect(currentWindow.isMaximized()).resolves.toBe(false);
    await expect(currentWindow.appVersion()).resolves.toBeNull();
  });
});

describe("with the desktop shell", () => {
  it("sends commands through the internal bridge", async () => {
    const invoke = vi.fn(async (cmd: string) => (cmd === "plugin:app|version" ? "1.7.4" : true));
    window.__MORVIK_INTERNALS__ = { invoke: invoke as never };
    await expect(invokeNative("install_update", { url: "https://x/setup.exe" })).resolves.toBe(true);
    expect(invoke).toHaveBeenCalledWith("install_update", { url: "https://x/setup.exe" });
    await currentWindow.toggleMaximize();
    expect(invoke).toHaveBeenLastCalledWith("plugin:window|toggle_maximize");
    await expect(currentWindow.appVersion()).resolves.toBe("1.7.4");
  });

  it("prefers the script object's helpers and hands listeners the payload", async () => {
    const minimize = vi.fn(async () => {});
    let deliver: ((event: { event: string; payload: unknown }) => void) | undefined;
    const stop = vi.fn();
    window.__MORVIK__ = {
      window: {
        minimize,
        toggleMaximize: async () => {},
        close: async () => {},
        startDragging: async () => {},
        isMaximized: async () => true,
      },
      event: {
        listen: async (_name, handler) => {
          deliver = handler as typeof deliver;
          return stop;
        },
      },
    };
    await currentWindow.minimize();
    expect(minimize).toHaveBeenCalledOnce();
    await expect(currentWindow.isMaximized()).resolves.toBe(true);

    const received: unknown[] = [];
    const unlisten = await listenNative("update-progress", (payload) => received.push(payload));
    deliver?.({ event: "update-progress", payload: { downloaded: 10, total: 100 } });
    expect(received).toEqual([{ downloaded: 10, total: 100 }]);
    unlisten();
    expect(stop).toHaveBeenCalledOnce();
  });
});
