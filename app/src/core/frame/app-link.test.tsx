import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { createMemoryRouter, RouterProvider, useLocation } from "react-router";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { LocaleProvider, useLocale } from "../i18n";
import { AppLink } from "./app-link";
import { useAppRouter, useCurrentPath } from "./use-app-router";

function Probe() {
  const location = useLocation();
  const { locale } = useLocale();
  const router = useAppRouter();
  return (
    <>
      <AppLink href="/en/orders/search">lookup</AppLink>
      <AppLink
        href={{ pathname: "/orders/detail", query: { id: "M-1", none: null }, hash: "goods" }}
        locale="ko"
      >
        detail
      </AppLink>
      <AppLink href="https://example.com/help">help</AppLink>
      <button onClick={() => router.push("/ja/account")}>push</button>
      <button onClick={() => router.replace("/account/ledger", { locale: "en" })}>replace</button>
      <button onClick={() => router.back()}>back</button>
      <output data-testid="at">{`${location.pathname}${location.search}${location.hash} ${locale}`}</output>
      <output data-testid="current-path">{useCurrentPath()}</output>
    </>
  );
}

function renderProbe(...entries: string[]) {
  const router = createMemoryRouter([{ path: "*", element: <Probe /> }], {
    initialEntries: entries,
    initialIndex: entries.length - 1,
  });
  render(
    <LocaleProvider>
      <RouterProvider router={router} />
    </LocaleProvider>,
  );
  return router;
}

const at = () => screen.getByTestId("at").textContent;

beforeEach(() => localStorage.clear());
afterEach(cleanup);

describe("AppLink", () => {
  it("drops the locale segment from the address and switches the locale on a plain click only", async () => {
    renderProbe("/start");
    const link = await screen.findByText("lookup");
    expect(link).toHaveAttribute("href", "/orders/search");

    fireEvent.click(link, { ctrlKey: true });
    fireEvent.click(link, { button: 1 });
    expect(at()).toBe("/start zh");

    fireEvent.click(link);
    await waitFor(() => expect(at()).toBe("/orders/search en"));
    expect(localStorage.getItem("morvik:locale")).toBe("en");
  });

  it("builds query and hash from an object target; an explicit locale applies", async () => {
    renderProbe("/start");
    const link = await screen.findByText("detail");
    expect(link).toHaveAttribute("href", "/orders/detail?id=M-1#goods");
    fireEvent.click(link);
    await waitFor(() => expect(at()).toBe("/orders/detail?id=M-1#goods ko"));
  });

  it("leaves external targets to the browser", async () => {
    renderProbe("/start");
    expect(await screen.findByText("help")).toHaveAttribute("href", "https://example.com/help");
  });
});

describe("useAppRouter", () => {
  it("pushes and replaces with the same rules", async () => {
    const router = renderProbe("/", "/start");
    fireEvent.click(await screen.findByText("push"));
    await waitFor(() => expect(at()).toBe("/account ja"));

    fireEvent.click(screen.getByText("replace"));
    await waitFor(() => expect(at()).toBe("/account/ledger en"));

    // replace took the place of "/account": back returns to "/start".
    await act(async () => fireEvent.click(screen.getByText("back")));
    await waitFor(() => expect(router.state.location.pathname).toBe("/start"));
  });

  it("reports the current path without a locale segment", async () => {
    renderProbe("/ko/account");
    expect((await screen.findByTestId("current-path")).textContent).toBe("/account");
  });
});
