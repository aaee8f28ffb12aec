import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { Toaster } from "sonner";
import { LocaleProvider } from "../core/i18n";
import type { CryptoPaymentInfo } from "./crypto-payment";
import { PaymentDialog, type PaymentDialogProps } from "./PaymentDialog";
import type { PaymentPlugins } from "./mobile-plugins";

// The page cannot draw on a canvas under the test DOM; the drawn WeChat code
// stands in as a fixed image where a test says so.
const drawing = vi.hoisted(() => ({ image: null as string | null }));
vi.mock("./wechat-qr", async (importOriginal) => {
  const actual = await importOriginal<typeof import("./wechat-qr")>();
  return {
    ...actual,
    drawWechatQr: async (link: string) => {
      if (!drawing.image) throw new Error(`cannot draw ${link}`);
      return drawing.image;
    },
  };
});

const DRAWN = "data:image/png;base64,DRAWN";
const clipboard: string[] = [];

beforeEach(() => {
  drawing.image = null;
  clipboard.length = 0;
  Object.defineProperty(navigator, "clipboard", {
    configurable: true,
    value: { writeText: async (text: string) => void clipboard.push(text) },
  });
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  delete window.MorvikMobile;
});

function inMobileApp(plugins: PaymentPlugins) {
  window.MorvikMobile = { isNativePlatform: () => true, Plugins: plugins as Record<string, unknown> };
}

const wechat: PaymentDialogProps = {
  isOpen: true,
  onClose: () => {},
  payment: "wechat",
  price: 24.84,
  qrCodeUrl: "/qr/W1.png",
  payUrl: null,
  orderId: "W1",
  cryptoInfo: null,
};

async function showDialog(props: PaymentDialogProps) {
  const view = render(
    <LocaleProvider>
      <PaymentDialog {...props} />
      <Toaster />
    </LocaleProvider>,
  );
  await screen.findByRole("dialog");
  return view;
}

describe("WeChat layout", () => {
  it("shows the service's code when there is no payment link, and no app controls outside the mobile app", async () => {
    await showDialog(wechat);
    expect(screen.getByRole("heading", { name: "微信扫码支付" })).toBeInTheDocument();
    expect(screen.getByText("¥24.84")).toBeInTheDocument();
    expect(screen.getByAltText("微信付款二维码").getAttribute("src")).toMatch(/\/qr\/W1\.png$/);
    expect(screen.getByText("支付完成后自动跳转至订单详情")).toBeInTheDocument();
    expect(screen.queryByText("打开微信")).toBeNull();
    expect(screen.queryByText("保存二维码到相册")).toBeNull();
  });

  it("waits for the service's answer, and falls back to its image when the link cannot be drawn", async () => {
    const view = await showDialog({ ...wechat, qrCodeUrl: "" });
    expect(screen.getByText("加载中...")).toBeInTheDocument();
    view.rerender(
      <LocaleProvider>
        <PaymentDialog {...wechat} payUrl="weixin://wxpay/bizpayurl?pr=1" />
      </LocaleProvider>,
    );
    await waitFor(() =>
      expect(screen.getByAltText("微信付款二维码").getAttribute("src")).toMatch(/W1\.png$/),
    );
  });

  it("in the mobile app saves the drawn code to the album by button", async () => {
    drawing.image = DRAWN;
    const saved: unknown[] = [];
    inMobileApp({ PhotoSaver: { save: async (options) => void saved.push(options) } });
    await showDialog({ ...wechat, payUrl: "weixin://wxpay/bizpayurl?pr=1" });

    await waitFor(() => expect(screen.getByAltText("微信付款二维码")).toHaveAttribute("src", DRAWN));
    expect(screen.getByText("也可长按二维码直接保存")).toBeInTheDocument();
    expect(
      screen.getByText("打开微信后:点右上角「+」→「扫一扫」→ 右上角相册,选择刚保存的付款码"),
    ).toBeInTheDocument();
    fireEvent.click(screen.getByRole("button", { name: "保存二维码到相册" }));

    expect(await screen.findByRole("button", { name: "✓ 已保存到相册" })).toBeInTheDocument();
    expect(saved).toEqual([{ dataUrl: DRAWN, fileName: "morvik-pay-W1", album: "云栈铺" }]);
  });

  it("on a long press without a save plugin explains why nothing was saved", async () => {
    drawing.image = DRAWN;
    inMobileApp({});
    await showDialog({ ...wechat, payUrl: "weixin://wxpay/bizpayurl?pr=1" });
    const image = await screen.findByAltText("微信付款二维码");
    await waitFor(() => expect(image).toHaveAttribute("src", DRAWN));
    expect(screen.getByText("请截图或长按保存二维码,再到微信扫一扫识别")).toBeInTheDocument();

    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    fireEvent.pointerDown(image, { clientX: 50, clientY: 50 });
    act(() => vi.advanceTimersByTime(600));
    act(() => vi.runOnlyPendingTimers()); // the toast area renders on a timer of its own
    vi.useRealTimers();
    expect(await screen.findByText("保存失败,请截图保存二维码(未检测到保存插件)")).toBeInTheDocument();
  });

  it("tells the buyer when WeChat cannot be opened", async () => {
    inMobileApp({ AppLauncher: { openUrl: async () => ({ completed: false }) } });
    await showDialog(wechat);
    fireEvent.click(await screen.findByRole("button", { name: "打开微信" }));
    expect(await screen.findByText("未能打开微信,请手动打开微信使用扫一扫")).toBeInTheDocument();
  });
});

describe("crypto layout", () => {
  const transfer: CryptoPaymentInfo = {
    amount: 0.5,
    address: "0xA11CE",
    currency: "eth",
    network: "ERC20",
    remainingSeconds: 301,
  };

  it("shows the transfer with its code and copyable address, and no memo part without a memo", async () => {
    await showDialog({ ...wechat, payment: "crypto", cryptoInfo: transfer });
    expect(screen.getByRole("heading", { name: /ETH · ERC20/ })).toBeInTheDocument();
    expect(screen.getByText("0.5 ETH")).toBeInTheDocument();
    expect(screen.getByText("¥24.84 ≈ 0.5 ETH")).toBeInTheDocument();
    expect(await screen.findByAltText("付款码")).toHaveAttribute(
      "src",
      expect.stringMatching(/^data:image\/png/),
    );
    expect(screen.queryByText(/MEMO/)).toBeNull();

    fireEvent.click(screen.getByRole("button", { name: "复制" }));
    expect(await screen.findByText("地址已复制")).toBeInTheDocument();
    expect(clipboard).toEqual(["0xA11CE"]);
  });

  it("copies a memo, and names the dollar amount of a recharge", async () => {
    await showDialog({
      ...wechat,
      payment: "crypto",
      priceText: "$50.00",
      cryptoInfo: { ...transfer, memo: "778899" },
    });
    expect(screen.getByText("MEMO / TAG(必填,否则丢币)")).toBeInTheDocument();
    expect(screen.getByText("$50.00 ≈ 0.5 ETH")).toBeInTheDocument();
    fireEvent.click(screen.getAllByRole("button", { name: "复制" })[1]!);
    expect(await screen.findByText("已复制")).toBeInTheDocument();
    expect(clipboard).toEqual(["778899"]);
  });

  it("counts down once a second and turns red at five minutes", async () => {
    vi.useFakeTimers({ toFake: ["setInterval", "clearInterval", "Date"] });
    await showDialog({ ...wechat, payment: "crypto", cryptoInfo: transfer });
    const countdown = screen.getByText("⏱ 剩余 05:01");
    expect(countdown).not.toHaveAttribute("data-urgent");
    act(() => vi.advanceTimersByTime(1000));
    expect(countdown).toHaveTextContent("⏱ 剩余 05:00");
    expect(countdown).toHaveAttribute("data-urgent");
    act(() => vi.advanceTimersByTime(400_000));
    expect(countdown).toHaveTextContent("⏱ 剩余 00:00");
  });

  it("keeps placeholders until the details arrive", async () => {
    await showDialog({ ...wechat, payment: "crypto" });
    expect(screen.getByRole("heading", { name: /CRYPTO/ })).toBeInTheDocument();
    expect(screen.getByText("...")).toBeInTheDocument();
    expect(screen.getByText("生成付款码中...")).toBeInTheDocument();
    expect(screen.getByText("转账后系统将自动确认并发送卡密")).toBeInTheDocument();
  });
});
