import { render } from "@testing-library/react";
import { createMemoryRouter, RouterProvider } from "react-router";
import { CustomerProvider } from "../account";
import { appRoutes } from "../routes";
import { LocaleProvider } from "../core/i18n";
import { createStorefrontRpc, RpcProvider } from "../core/rpc";
import { stubFetch } from "./fetch-stub";
import { ThemeProvider } from "../app/components/theme-provider";

const TEST_PAYLOAD_KEY = "00".repeat(32);

/** The application's provider stack around an in-memory router on the route table. */
export function renderFrame(...entries: string[]) {
  return renderRouter(
    createMemoryRouter(appRoutes, { initialEntries: entries, initialIndex: entries.length - 1 }),
  );
}

/** The provider stack as mounted at start, around the given router. */
export function renderRouter(router: ReturnType<typeof createMemoryRouter>) {
  const view = render(
    <RpcProvider rpc={createStorefrontRpc({ payloadKey: TEST_PAYLOAD_KEY })}>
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

/** Which placeholder page is showing. */
export function shownPage(): string | null {
  return document.querySelector("[data-page]")?.getAttribute("data-page") ?? null;
}

/** The service as the frame sees it: the runtime configuration answer, presence reports accepted. */
export function stubService(runtimeConfig: () => Response = () => Response.json({})) {
  return stubFetch((url) =>
    url.endsWith("/api/public/runtime-config") ? runtimeConfig() : new Response(null, { status: 204 }),
  ).fetch;
}
