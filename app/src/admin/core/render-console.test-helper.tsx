import { render } from "@testing-library/react";
import { createMemoryRouter, RouterProvider } from "react-router";
import { vi } from "vitest";
import { CustomerProvider } from "../../account";
import { ThemeProvider } from "../../app/components/theme-provider";
import { LocaleProvider } from "../../core/i18n";
import { RpcProvider } from "../../core/rpc";
import type { TestService } from "../../testing/service";
import { AdminEntry } from "../AdminEntry";
import { ADMIN_EMAIL_KEY, ADMIN_TOKEN_KEY } from "./session-store";

// The console's tests: the application's providers around a router with the
// console under "/admin" and a stand-in home page, talking to the tests'
// stand-in of the service.

export function signIn(token = "t-admin", email = "ops@example.com") {
  localStorage.setItem(ADMIN_TOKEN_KEY, token);
  localStorage.setItem(ADMIN_EMAIL_KEY, email);
}

export const simulateDesktop = () => {
  window.__MORVIK__ = {
    window: {
      minimize: vi.fn(async () => {}),
      toggleMaximize: vi.fn(async () => {}),
      close: vi.fn(async () => {}),
      startDragging: vi.fn(async () => {}),
      isMaximized: vi.fn(async () => false),
    },
  };
};

export const simulateMobile = () => {
  window.MorvikMobile = { isNativePlatform: () => true };
};

export function resetShells() {
  delete window.__MORVIK__;
  delete window.MorvikMobile;
}

/** The console at `path` (under "/admin"), its own client talking to `service`. */
export function renderConsole(service: TestService, path = "/admin") {
  const router = createMemoryRouter(
    [
      { path: "/admin/*", element: <AdminEntry sessionOptions={{ rpc: service.rpcSettings }} /> },
      { path: "*", element: <div data-page="home" /> },
    ],
    { initialEntries: [path] },
  );
  const view = render(
    <RpcProvider rpc={service.rpc}>
      <LocaleProvider>
        <CustomerProvider>
          <ThemeProvider>
            <RouterProvider router={router} />
          </ThemeProvider>
        </CustomerProvider>
      </LocaleProvider>
    </RpcProvider>,
  );
  return { router, ...view };
}
