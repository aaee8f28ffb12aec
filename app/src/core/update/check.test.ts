import { afterAll, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { checkForUpdate, platformRelease } from "./check";
import {
  installDesktopShell,
  json,
  LINUX_APP_UA,
  removeShells,
  setUserAgent,
  startVersionService,
  WINDOWS_APP_UA,
  WINDOWS_BROWSER_UA,
  type Responder,
} from "./update.test-helper";
import { UpdateState } from "./update-state";

// The service's origin is a deployment setting; here it is a local HTTP service.
const origin = vi.hoisted(() => ({ value: "https://shop.example" }));
vi.mock("../service-addresses", async (importOriginal) => {
  const actual = await importOriginal<typeof import("../service-addresses")>();
  return { ...actual, serviceUrl: (path: string) => actual.serviceUrlFrom(origin.value, path) };
});

describe("platformRelease", () => {
  it.each([
    [{ versions: { windows: "1.8.0" }, version: "1.7.9" }, "1.8.0"],
    [{ versions: { android: "2.0.0" }, version: "1.7.9" }, "1.7.9"],
    [{ versions: { windows: "" }, version: "1.7.9" }, "1.7.9"],
    [{ versions: "1.8.0", version: "1.7.9" }, "1.7.9"],
    [{ version: "" }, null],
    [{}, null],
  ])("latest for windows of %j is %s", (manifest, latest) => {
    expect(platformRelease(manifest, "windows").latest).toBe(latest);
  });

  it.each([
    [{ windows: "https://cdn.example/setup.exe" }, "https://cdn.example/setup.exe"],
    [{ windows: "http://cdn.example/setup.exe" }, "http://cdn.example/setup.exe"],
    [{ windows: "/files/setup.exe" }, "https://shop.example/files/setup.exe"],
    [{ windows: "files/setup.exe" }, "https://shop.example/files/setup.exe"],
    [{ windows: "" }, "/download"],
    [{ macos: "https://cdn.example/app.dmg" }, "/download"],
    [undefined, "/download"],
  ])("downloads %j give %s", (downloads, downloadUrl) => {
    expect(platformRelease({ downloads }, "windows").downloadUrl).toBe(downloadUrl);
  });

  it("keeps notes only when they are text", () => {
    expect(platformRelease({ notes: "Faster\nSafer" }, "windows").notes).toBe("Faster\nSafer");
    expect(platformRelease({ notes: 3 }, "windows").notes).toBe("");
  });
});

describe("checkForUpdate", () => {
  let service: Awaited<ReturnType<typeof startVersionService>>;

  beforeAll(async () => {
    service = await startVersionService();
    origin.value = service.origin;
  });
  afterAll(() => service.close());

  beforeEach(() => {
    removeShells();
    UpdateState.reset();
    service.paths.length = 0;
    setUserAgent(WINDOWS_APP_UA);
  });

  const manifest = {
    version: "1.7.0",
    versions: { windows: "1.8.0" },
    downloads: { windows: "/files/morvik-setup.exe" },
    notes: "Faster checkout",
  };

  it("reports unsupported in a browser tab without asking the service", async () => {
    setUserAgent(WINDOWS_BROWSER_UA);
    await checkForUpdate();
    expect(UpdateState.get()).toMatchObject({
      status: "unsupported",
      updateAvailable: false,
      lastCheckedAt: 0,
    });
    expect(service.paths).toEqual([]);
  });

  it("offers a newer published version", async () => {
    installDesktopShell({ version: "1.7.4" });
    service.respond = json(manifest);
    await checkForUpdate();
    expect(service.paths).toEqual(["/api/app/version"]);
    expect(UpdateState.get()).toMatchObject({
      status: "available",
      current: "1.7.4",
      latest: "1.8.0",
      downloadUrl: `${service.origin}/files/morvik-setup.exe`,
      notes: "Faster checkout",
      updateAvailable: true,
    });
    expect(UpdateState.get().lastCheckedAt).toBeGreaterThan(0);
  });

  it.each([
    [{ version: "1.7.4" }, "1.7.4"],
    [{ version: "1.7.4.0" }, "1.7.4.0"],
    [{}, null],
  ])("is current when %j is published", async (published, latest) => {
    installDesktopShell({ version: "1.7.4" });
    service.respond = json(published);
    await checkForUpdate();
    expect(UpdateState.get()).toMatchObject({
      status: "current",
      latest,
      updateAvailable: false,
      downloadUrl: "/download",
    });
  });

  it("in the Linux client takes Linux's version and package", async () => {
    setUserAgent(LINUX_APP_UA);
    installDesktopShell({ version: "1.7.4" });
    service.respond = json({
      version: "1.7.0",
      versions: { windows: "1.9.0", linux: "1.8.0" },
      downloads: { windows: "/files/morvik-setup.exe", linux: "/files/morvik.deb" },
    });
    await checkForUpdate();
    expect(UpdateState.get()).toMatchObject({
      status: "available",
      latest: "1.8.0",
      downloadUrl: `${service.origin}/files/morvik.deb`,
    });
  });

  it("in the Linux client never offers another platform's installer", async () => {
    setUserAgent(LINUX_APP_UA);
    installDesktopShell({ version: "1.7.4" });
    service.respond = json({ version: "1.8.0", downloads: { windows: "/files/morvik-setup.exe" } });
    await checkForUpdate();
    expect(UpdateState.get()).toMatchObject({ status: "available", downloadUrl: "/download" });
  });

  it("is unsupported when the shell cannot tell its version", async () => {
    installDesktopShell({});
    service.respond = json(manifest);
    await checkForUpdate();
    expect(UpdateState.get()).toMatchObject({
      status: "unsupported",
      current: null,
      latest: "1.8.0",
      updateAvailable: false,
    });
    expect(UpdateState.get().lastCheckedAt).toBeGreaterThan(0);
  });

  const dropConnection: Responder = (request) => request.socket.destroy();

  it.each([
    ["a failing status", json({ error: "busy" }, 503)],
    ["a body that is not JSON", json("<html>")],
    ["a JSON body that is not an object", json("null")],
    ["a dropped connection", dropConnection],
  ])("ends in error on %s and keeps what the last check found", async (_case, failure) => {
    installDesktopShell({ version: "1.7.4" });
    service.respond = json(manifest);
    await checkForUpdate();
    const before = UpdateState.get();

    service.respond = failure;
    await checkForUpdate();
    expect(UpdateState.get()).toEqual({ ...before, status: "error", lastCheckedAt: expect.any(Number) });
  });

  it("shares one check among concurrent callers", async () => {
    installDesktopShell({ version: "1.7.4" });
    service.respond = json(manifest);
    const first = checkForUpdate();
    const second = checkForUpdate();
    expect(second).toBe(first);
    expect(UpdateState.get().status).toBe("checking");
    await first;
    expect(service.paths).toHaveLength(1);

    await checkForUpdate();
    expect(service.paths).toHaveLength(2);
  });
});
