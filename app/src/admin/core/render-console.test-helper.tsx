import { render } from "@testing-library/react";
import { createMemoryRouter, RouterProvider } from "react-router";
import { vi } from "vitest";
import { CustomerProvider } from "../../account/customer-provider";
import { ThemeProvider } from "../../app/components/theme-provider";
import { LocaleProvider } from "../../core/i18n";
import { createStorefrontRpc, PayloadTransformer, RpcProvider } from "../../core/rpc";
import { answer, inputsOf, startTestServer, type TestServer } from "../../core/rpc/test-server";
import { AdminEntry } from "../AdminEntry";
import { ADMIN_EMAIL_KEY, ADMIN_TOKEN_KEY } from "./session-store";

// The console's tests: the application's providers around a router with the
// console under "/admin" and a stand-in home page, and a local service that
// answers the console's procedures over the real sealed channel.

export const TEST_KEY = "4d".repeat(32);
const transformer = new PayloadTransformer(TEST_KEY);

/** Thrown by a handler: the procedure fails with this message and code. */
export class ProcedureError extends Error {
  constructor(
    message: string,
    readonly code = -32603,
  ) {
    super(message);
  }
}

export type ProcedureHandler = (input: unknown) => unknown;

export interface ConsoleService {
  server: TestServer;
  handlers: Record<string, ProcedureHandler>;
  close(): Promise<void>;
}

export async function startConsoleService(
  handlers: Record<string, ProcedureHandler> = {},
): Promise<ConsoleService> {
  const service = { handlers } as ConsoleService;
  service.server = await startTestServer(async (request) => {
    const inputs = inputsOf(request, transformer);
    const results = await Promise.all(
      request.paths.map(async (path, index) => {
        try {
          const handler = service.handlers[path];
          if (!handler) throw new ProcedureError(`no procedure ${path}`, -32004);
          return answer.data(transformer, await handler(inputs[index]));
        } catch (error) {
          const { message, code } = error as ProcedureError;
          return answer.error(transformer, { message, code: code ?? -32603, data: {} });
        }
      }),
    );
    return JSON.stringify(results);
  });
  service.close = () => service.server.close();
  return service;
}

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

/** The console at `path` (under "/admin"), talking to `service` when given. */
export function renderConsole(path = "/admin", service?: ConsoleService) {
  const router = createMemoryRouter(
    [
      {
        path: "/admin/*",
        element: <AdminEntry sessionOptions={{ rpc: { url: service?.server.url, payloadKey: TEST_KEY } }} />,
      },
      { path: "*", element: <div data-page="home" /> },
    ],
    { initialEntries: [path] },
  );
  const view = render(
    <RpcProvider rpc={createStorefrontRpc({ payloadKey: TEST_KEY })}>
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
