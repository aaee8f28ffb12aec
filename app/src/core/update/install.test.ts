import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  ANDROID_APP_UA,
  deferred,
  installDesktopShell,
  LINUX_APP_UA,
  removeShells,
  setUserAgent,
  WINDOWS_APP_UA,
} from "./update.test-helper";

const URL = "https://downloads.example/morvik-setup.exe";

// Each test starts with a page that has not registered its progress listener yet.
async function freshPage() {
  vi.resetModules();
  const install = await import("./install");
  const { DownloadProgress } = await import("./update-state");
  return { ...install, DownloadProgress };
}

beforeEach(() => {
  removeShells();
  setUserAgent(WINDOWS_APP_UA);
});
afterEach(removeShells);

describe("startUpdateInstall on the desktop", () => {
  it("mirrors the host's progress events while the download runs", async () => {
    const { startUpdateInstall, DownloadProgress } = await freshPage();
    const seen: unknown[] = [];
    const finish = deferred();
    const shell = installDesktopShell({
      onInvoke: async (cmd, _args, shell) => {
        if (cmd !== "install_update") return null;
        seen.push(DownloadProgress.get());
        shell.emit("update-progress", { downloaded: 0, total: 1_000_000 });
        seen.push(DownloadProgress.get());
        shell.emit("update-progress", { downloaded: "262144", total: 1_000_000 });
        seen.push(DownloadProgress.get());
        shell.emit("update-progress", { downloaded: null });
        seen.push(DownloadProgress.get());
        return finish.promise;
      },
    });

    const installing = startUpdateInstall(URL);
    await vi.waitFor(() => expect(seen).toHaveLength(4));
    expect(shell.calls).toEqual([{ cmd: "install_update", args: { url: URL } }]);
    expect(seen).toEqual([
      { active: true, downloaded: 0, total: 0 },
      { active: true, downloaded: 0, total: 1_000_000 },
      { active: true, downloaded: 262_144, total: 1_000_000 },
      { active: true, downloaded: 0, total: 0 },
    ]);
    finish.resolve();
    await expect(installing).resolves.toBeUndefined();
  });

  it("registers its progress listener once, and again only after a failed registration", async () => {
    const { startUpdateInstall } = await freshPage();
    let refuse = true;
    const shell = installDesktopShell({
      listen: async () => {
        if (refuse) throw new Error("no event access");
      },
    });

    await startUpdateInstall(URL);
    expect(shell.listenCalls).toBe(1);
    refuse = false;
    await startUpdateInstall(URL);
    await startUpdateInstall(URL);
    expect(shell.listenCalls).toBe(2);
    expect(shell.calls.filter(({ cmd }) => cmd === "install_update")).toHaveLength(3);
  });

  it("surfaces the host's failure message and resets the progress", async () => {
    const { startUpdateInstall, DownloadProgress } = await freshPage();
    installDesktopShell({
      onInvoke: async (_cmd, _args, shell) => {
        shell.emit("update-progress", { downloaded: 4096, total: 0 });
        throw "下载失败: HTTP 404 Not Found";
      },
    });

    await expect(startUpdateInstall(URL)).rejects.toThrow("下载失败: HTTP 404 Not Found");
    expect(DownloadProgress.get()).toEqual({ active: false, downloaded: 0, total: 0 });
  });

  it("joins a running installation instead of calling the host again", async () => {
    const { startUpdateInstall } = await freshPage();
    const finish = deferred();
    const shell = installDesktopShell({ onInvoke: () => finish.promise });

    const first = startUpdateInstall(URL);
    const second = startUpdateInstall(URL);
    finish.resolve();
    await Promise.all([first, second]);
    expect(shell.calls).toHaveLength(1);
  });

  it.each(["http://downloads.example/setup.exe", "ftp://downloads.example/setup.exe", "/download", ""])(
    "refuses %j before calling the shell",
    async (url) => {
      const { startUpdateInstall, DownloadProgress } = await freshPage();
      const shell = installDesktopShell({});
      await expect(startUpdateInstall(url)).rejects.toThrow("非法下载地址");
      expect(shell.calls).toEqual([]);
      expect(shell.listenCalls).toBe(0);
      expect(DownloadProgress.get().active).toBe(false);
    },
  );

  it("accepts an https address written in capitals", async () => {
    const { startUpdateInstall } = await freshPage();
    const shell = installDesktopShell({});
    await startUpdateInstall("HTTPS://downloads.example/setup.exe");
    expect(shell.calls).toHaveLength(1);
  });
});

describe("startUpdateInstall on Android", () => {
  function installMobileShell(downloadAndInstall?: (options: { url: string }) => Promise<unknown>) {
    window.MorvikMobile = {
      isNativePlatform: () => true,
      Plugins: downloadAndInstall ? { ApkInstaller: { downloadAndInstall } } : {},
    };
  }

  it("hands the address to the installer plugin and reports a missing permission", async () => {
    const { startUpdateInstall, canAutoInstall, installFailureKind } = await freshPage();
    setUserAgent(ANDROID_APP_UA);
    const requested: string[] = [];
    installMobileShell(async ({ url }) => {
      requested.push(url);
      if (requested.length > 1) throw new Error("NEED_INSTALL_PERMISSION: unknown sources");
    });

    expect(canAutoInstall()).toBe(true);
    await startUpdateInstall(URL);
    const refused = await startUpdateInstall(URL).catch((error: unknown) => error);
    expect(installFailureKind(refused)).toBe("permission");
    expect(installFailureKind(new Error("disk full"))).toBe("failed");
    expect(requested).toEqual([URL, URL]);
  });

  it("has no automatic install without the plugin", async () => {
    const { startUpdateInstall, canAutoInstall } = await freshPage();
    setUserAgent(ANDROID_APP_UA);
    installMobileShell();
    expect(canAutoInstall()).toBe(false);
    await expect(startUpdateInstall(URL)).rejects.toThrow("当前环境不支持自动安装");
  });
});

describe("canAutoInstall", () => {
  it.each([
    [WINDOWS_APP_UA, true],
    ["Mozilla/5.0 (Macintosh; Intel Mac OS X 14_0) MorvikApp/1.0 (desktop)", true],
    [LINUX_APP_UA, true],
    ["MorvikApp/1.0 (desktop)", false],
  ])("in the desktop shell on %s: %s", async (userAgent, expected) => {
    const { canAutoInstall } = await freshPage();
    setUserAgent(userAgent);
    installDesktopShell({});
    expect(canAutoInstall()).toBe(expected);
  });

  it("is false in the desktop shell without its command bridge", async () => {
    const { canAutoInstall } = await freshPage();
    window.__MORVIK__ = {};
    expect(canAutoInstall()).toBe(false);
  });
});
