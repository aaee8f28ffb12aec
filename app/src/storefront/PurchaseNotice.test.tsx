import { cleanup, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, expect, it, vi } from "vitest";
import { localDateText, NOTICE_LAST_SHOWN_KEY } from "./catalogue/daily-notice";
import { item } from "./catalogue/fixtures";
import { renderCatalogue, stubMedia } from "./catalogue-screens.test-helper";

const products = { rate: 7, auditMode: false, items: [item({ id: "1" })] };

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

it("opens the purchase notice by itself the first time the home page is shown that day", async () => {
  localStorage.clear();
  stubMedia();
  const user = userEvent.setup();

  renderCatalogue("/", { products });
  const dialog = await screen.findByRole("dialog", { name: "下单前请读完提示" });
  expect(dialog).toHaveTextContent("客服 Tg @");
  expect(localStorage.getItem(NOTICE_LAST_SHOWN_KEY)).toBe(localDateText(new Date()));
  await user.keyboard("{Escape}");
  cleanup();

  renderCatalogue("/", { products });
  const button = await screen.findByRole("button", { name: "购买须知" });
  expect(screen.queryByRole("dialog")).toBeNull();
  await user.click(button);
  expect(screen.getByRole("dialog", { name: "下单前请读完提示" })).toBeInTheDocument();
});
