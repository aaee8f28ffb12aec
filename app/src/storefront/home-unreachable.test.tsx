import { fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { LocaleProvider } from "../core/i18n";
import { createStorefrontRpc, RpcProvider } from "../core/rpc";
import { stubFetch } from "../testing/fetch-stub";
import { HomePage } from "./HomePage";
import { stubMedia } from "./catalogue-screens.test-helper";

describe("home page without the service", () => {
  afterEach(() => {
    vi.unstubAllGlobals();
    localStorage.clear();
  });

  it("says the shop cannot be reached, in the interface's language, and tries again on request", async () => {
    stubMedia();
    localStorage.setItem("morvik:locale", "ko");
    const { fetch } = stubFetch(() => Promise.reject(new TypeError("Load failed")));
    const rpc = createStorefrontRpc({ payloadKey: "00".repeat(32) });
    rpc.queryClient.setDefaultOptions({ queries: { retry: false } });
    render(
      <RpcProvider rpc={rpc}>
        <LocaleProvider>
          <HomePage />
        </LocaleProvider>
      </RpcProvider>,
    );

    expect(await screen.findByText("상점에 연결할 수 없습니다", undefined, { timeout: 15_000 })).toBeTruthy();
    expect(screen.queryByText(/Load failed/)).toBeNull();
    const calls = fetch.mock.calls.length;
    fireEvent.click(screen.getByRole("button", { name: "다시 시도" }));
    await vi.waitFor(() => expect(fetch.mock.calls.length).toBeGreaterThan(calls));
  }, 30_000);
});
