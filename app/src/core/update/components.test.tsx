import { act, cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import type { ReactNode } from "react";
import { MemoryRouter } from "react-router";
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { LocaleProvider } from "../i18n";
import { checkForUpdate } from "./check";
import { DownloadPage } from "./DownloadPage";
import { SidebarUpdateEntry } from "./SidebarUpdateEntry";
import {
  ANDROID_APP_UA,
  deferred,
  installDesktopShell,
  json,
  LINUX_APP_UA,
  removeShells,
  setUserAgent,
  startVersionService,
  WINDOWS_APP_UA,
  WINDOWS_BROWSER_UA,
} from "./update.test-helper";
import { UpdateCard } from "./UpdateCard";
import { UpdateProgressBar } from "./UpdateProgressBar";
import { DownloadProgress, resetDownloadProgress, UpdateState } from "./update-state";

const origin = vi.hoisted(() => ({ value: "" }));
vi.mock("../service-addresses", async (importOriginal) => {
  const actual = await importOriginal<typeof import("../service-addresses")>();
  return { ...actual, serviceUrl: (path: string) => actual.serviceUrlFrom(origin.value, path) };
});

let service: Awaited<ReturnType<typeof startVersionService>>;
beforeAll(async () => {
  service = await startVersionService();
  origin.value = service.origin;
});
afterAll(() => service.close());

beforeEach(() => {
  removeShells();
  UpdateState.reset();
  resetDownloadProgress();
  localStorage.clear();
  setUserAgent(WINDOWS_APP_UA);
  service.paths.length = 0;
});
afterEach(cleanup);

function renderInApp(ui: ReactNode) {
  return render(
    <LocaleProvider>
      <MemoryRouter>{ui}</MemoryRouter>
    </LocaleProvider>,
  );
}

/** The desktop client on Windows, version 1.7.4, after a check that found 1.8.0 at `installer`. */
async function desktopWithUpdate(installer: string | undefined, onInvoke?: () => Promise<unknown>) {
  const shell = installDesktopShell({ version: "1.7.4", onInvoke });
  service.respond = json({ version: "1.8.0", notes: "Faster checkout", downloads: { windows: installer } });
  await checkForUpdate();
  return shell;
}

describe("UpdateProgressBar", () => {
  it("runs across the top while a download is active", async () => {
    renderInApp(
      <>
        <p>ready</p>
        <UpdateProgressBar />
      </>,
    );
    await screen.findByText("ready");
    const fill = () => screen.getByRole("progressbar").firstElementChild;
    expect(screen.queryByRole("progressbar")).toBeNull();

    act(() => DownloadProgress.set({ active: true, downloaded: 500_000, total: 1_000_000 }));
    // A loaded machine may render it a little later.
    expect(await screen.findByRole("progressbar")).toHaveAttribute("aria-valuenow", "50");
    expect(fill()).toHaveStyle({ width: "50%" });

    act(() => DownloadProgress.set({ active: true, downloaded: 10, total: 0 }));
    expect(fill()).toHaveStyle({ width: "100%" });
    expect(fill()).toHaveClass("animate-pulse");

    act(resetDownloadProgress);
    expect(screen.queryByRole("progressbar")).toBeNull();
  });
});

describe("SidebarUpdateEntry", () => {
  it("links to the account page with the version when up to date", async () => {
    installDesktopShell({ version: "1.7.4" });
    service.respond = json({ version: "1.7.4" });
    await checkForUpdate();
    renderInApp(<SidebarUpdateEntry />);
    const link = await screen.findByRole("link", { name: /应用更新/ });
    expect(link).toHaveAttribute("href", "/account");
    expect(link).toHaveTextContent("v1.7.4");
  });

  it("starts one installation however often it is pressed", async () => {
    const finish = deferred<unknown>();
    const shell = await desktopWithUpdate("https://downloads.example/setup.exe", () => finish.promise);
    renderInApp(<SidebarUpdateEntry />);

    const button = await screen.findByRole("button", { name: "立即更新" });
    fireEvent.click(button);
    fireEvent.click(button);
    await screen.findByRole("button", { name: "正在下载更新…" });
    expect(shell.calls.filter(({ cmd }) => cmd === "install_update")).toHaveLength(1);
    finish.resolve(null);
  });

  it("gives way to the account link when an http address fails before reaching the host", async () => {
    const shell = await desktopWithUpdate("http://downloads.example/setup.exe");
    renderInApp(<SidebarUpdateEntry />);

    fireEvent.click(await screen.findByRole("button", { name: "立即更新" }));
    const link = await screen.findByRole("link", { name: /应用更新/ });
    expect(link).not.toHaveTextContent("v1.7.4"); // the red dot stands in for the version
    expect(shell.calls.filter(({ cmd }) => cmd === "install_update")).toEqual([]);
    expect(DownloadProgress.get().active).toBe(false);
  });
});

describe("UpdateCard", () => {
  it("shows nothing in a browser tab", async () => {
    setUserAgent(WINDOWS_BROWSER_UA);
    await checkForUpdate();
    renderInApp(
      <>
        <p>ready</p>
        <UpdateCard />
      </>,
    );
    await screen.findByText("ready");
    expect(screen.queryByRole("region")).toBeNull();
    expect(service.paths).toEqual([]);
  });

  it("offers the download page when the service names no installer", async () => {
    await desktopWithUpdate(undefined);
    renderInApp(<UpdateCard />);

    const card = await screen.findByRole("region", { name: "应用更新" });
    expect(card).toHaveTextContent("发现新版本 1.8.0");
    expect(card).toHaveTextContent("v1.7.4");
    expect(card).toHaveTextContent("Faster checkout");
    expect(within(card).getByRole("link", { name: "立即更新" })).toHaveAttribute("href", "/download");
    expect(within(card).queryByRole("button", { name: "立即更新" })).toBeNull();
  });

  it("reports a failed installation and then offers the download page", async () => {
    await desktopWithUpdate("https://downloads.example/setup.exe", async () => {
      throw "下载请求失败: connection refused";
    });
    renderInApp(<UpdateCard />);

    fireEvent.click(await screen.findByRole("button", { name: "立即更新" }));
    await waitFor(() => expect(screen.getByRole("status")).toHaveTextContent("自动安装失败,请手动下载安装"));
    expect(screen.getByRole("link", { name: "立即更新" })).toHaveAttribute("href", "/download");
  });

  it("checks again on request", async () => {
    await desktopWithUpdate("https://downloads.example/setup.exe");
    renderInApp(<UpdateCard />);
    service.respond = json({ version: "1.7.4" });

    fireEvent.click(await screen.findByRole("button", { name: "检查更新" }));
    expect(await screen.findByText("已是最新版本")).toBeInTheDocument();
    expect(service.paths).toHaveLength(2);
  });
});

describe("DownloadPage", () => {
  it("lists the published installers and recommends the visitor's platform", async () => {
    setUserAgent(ANDROID_APP_UA);
    service.respond = json({
      version: "1.8.0",
      downloads: { windows: "https://cdn.example/morvik-setup.exe", android: "/files/morvik.apk", ios: "" },
    });
    const { container } = renderInApp(<DownloadPage />);

    expect(await screen.findByText("版本 1.8.0")).toBeInTheDocument();
    const card = (os: string) => container.querySelector<HTMLElement>(`.download-card[data-os="${os}"]`)!;
    expect([...container.querySelectorAll(".download-card")].map((el) => el.getAttribute("data-os"))).toEqual(
      ["windows", "macos", "android", "ios"],
    );
    expect(within(card("windows")).getByRole("link", { name: "下载" })).toHaveAttribute(
      "href",
      "https://cdn.example/morvik-setup.exe",
    );
    const apk = within(card("android")).getByRole("link", { name: "下载" });
    expect(apk).toHaveAttribute("href", `${service.origin}/files/morvik.apk`);
    expect(apk).toHaveAttribute("download");
    expect(card("macos")).toHaveTextContent("即将上线");
    expect(card("ios")).toHaveTextContent("即将上线");
    expect(card("ios")).toHaveTextContent("App Store 版本筹备中");

    const qr = await within(card("android")).findByRole("img", { name: "手机扫码下载" });
    expect(qr.getAttribute("src")).toMatch(/^data:image\/png;base64,/);
    expect(qr).toHaveAttribute("width", "96");
    expect(within(card("ios")).queryByRole("img")).toBeNull();

    expect(card("android")).toHaveAttribute("data-recommended");
    expect(container.querySelectorAll("[data-recommended]")).toHaveLength(1);
    expect(screen.getByRole("link", { name: "继续用网页版" })).toHaveAttribute("href", "/");
  });

  it("adds the Linux card where the service offers a package, recommended to Linux visitors", async () => {
    setUserAgent(LINUX_APP_UA);
    service.respond = json({ downloads: { linux: "/files/morvik.deb" } });
    const { container } = renderInApp(<DownloadPage />);

    const meta = await screen.findByText("Debian / Ubuntu · 64 位 deb 安装包");
    const linux = meta.closest<HTMLElement>('.download-card[data-os="linux"]')!;
    expect(within(linux).getByRole("link", { name: "下载" })).toHaveAttribute(
      "href",
      `${service.origin}/files/morvik.deb`,
    );
    expect(linux).toHaveAttribute("data-recommended");
    expect(container.querySelectorAll(".download-card")).toHaveLength(5);
  });

  it("shows every platform as coming soon when the service does not answer", async () => {
    service.respond = (request) => request.socket.destroy();
    const { container } = renderInApp(<DownloadPage />);

    await screen.findByText("下载云栈铺客户端");
    await waitFor(() => expect(service.paths).toHaveLength(1));
    expect(screen.getAllByText("即将上线")).toHaveLength(4);
    expect(container.querySelector("a[download]")).toBeNull();
    expect(screen.queryByText(/^版本/)).toBeNull();
    expect(container.querySelector('[data-os="windows"]')).toHaveAttribute("data-recommended");
  });
});
