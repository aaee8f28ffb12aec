import { afterEach, describe, expect, it, vi } from "vitest";
import { countdownText, isCountdownUrgent } from "./countdown";
import { cryptoPaymentInfoOf, decimalText, usesCryptoLayout } from "./crypto-payment";
import { createLongPress } from "./long-press";
import type { PaymentPlugins } from "./mobile-plugins";
import { paymentMethodOf } from "./payment-method";
import { paymentUri, toWei } from "./payment-uri";
import { openWechat, qrFileName, saveQrToAlbum } from "./qr-actions";

describe("payment URIs", () => {
  it.each<[string, number | null, string]>([
    ["eth", 0.5, "ethereum:A?value=500000000000000000"],
    ["BNB", 1.25, "ethereum:A@56?value=1250000000000000000"],
    ["matic", 2, "ethereum:A@137?value=2000000000000000000"],
    ["btc", 0.001, "bitcoin:A?amount=0.001"],
    ["litecoin", 1.5, "litecoin:A?amount=1.5"],
    ["sol", 3, "solana:A?amount=3"],
    ["btc", 1e-7, "bitcoin:A?amount=0.0000001"],
    ["usdttrc20", 12.5, "A"],
    ["usdc", 12.5, "A"],
    ["eth", null, "A"],
    ["eth", 0, "A"],
  ])("%s %s", (currency, amount, uri) => {
    expect(paymentUri(currency, "A", amount)).toBe(uri);
  });

  it("converts plain decimals to 10^-18 units, cutting past 18 digits and refusing anything else", () => {
    expect(toWei("12")).toBe("12000000000000000000");
    expect(toWei("0.0000000000000000019")).toBe("1");
    expect(toWei("0.0")).toBe("0");
    expect(toWei("1e-7")).toBeNull();
    expect(toWei("-1")).toBeNull();
    expect(decimalText(1.5e-10)).toBe("0.00000000015");
  });
});

describe("crypto details", () => {
  it("starts the countdown at 20 minutes when the service gives no time", () => {
    const info = cryptoPaymentInfoOf({ pay_address: "A", pay_amount: 3, pay_currency: "btc" }, "usdttrc20");
    expect(info).toMatchObject({ amount: 3, currency: "btc", remainingSeconds: 1200 });
    expect(cryptoPaymentInfoOf({ pay_address: "A", remaining_seconds: 90 }, "x")?.remainingSeconds).toBe(90);
  });

  it("uses the transfer layout for crypto, USDT methods and any crypto details", () => {
    expect(usesCryptoLayout("crypto", null)).toBe(true);
    expect(usesCryptoLayout(paymentMethodOf("USDT-TRC20")!, null)).toBe(true);
    expect(
      usesCryptoLayout("wechat", { amount: 1, address: "A", currency: "btc", remainingSeconds: 1 }),
    ).toBe(true);
    expect(usesCryptoLayout("wechat", null)).toBe(false);
  });

  it("reads the method an order record names, WeChat Pay as the service writes it", () => {
    expect(["微信", "crypto", "USDT-TRC20", "余额", "PayPal"].map(paymentMethodOf)).toEqual([
      "wechat",
      "crypto",
      "crypto",
      "balance",
      null,
    ]);
  });

  it("shows mm:ss, red from five minutes down", () => {
    expect(countdownText(1200)).toBe("20:00");
    expect(countdownText(3725)).toBe("62:05");
    expect(countdownText(-3)).toBe("00:00");
    expect(isCountdownUrgent(301)).toBe(false);
    expect(isCountdownUrgent(300)).toBe(true);
  });
});

const ANDROID_12 = "Mozilla/5.0 (Linux; Android 12; Pixel 6) MorvikApp/1.0";
const ANDROID_9 = "Mozilla/5.0 (Linux; Android 9; SM-G960F) MorvikApp/1.0";

function plugins(options: { photoSaverFails?: string; media?: boolean; albumsPath?: string }) {
  const calls: string[] = [];
  const set: PaymentPlugins = {
    PhotoSaver: {
      save: async ({ fileName, album }) => {
        calls.push(`PhotoSaver.save ${fileName} ${album}`);
        if (options.photoSaverFails) throw new Error(options.photoSaverFails);
      },
    },
  };
  if (options.media) {
    set.Media = {
      createAlbum: async ({ name }) => void calls.push(`Media.createAlbum ${name}`),
      getAlbumsPath: async () => ({ path: options.albumsPath }),
      getAlbums: async () => ({ albums: [{ name: "云栈铺", identifier: "album-7" }] }),
      savePhoto: async ({ albumIdentifier, fileName }) =>
        void calls.push(`Media.savePhoto ${albumIdentifier} ${fileName}`),
    };
  }
  return { set, calls };
}

describe("saving the QR code", () => {
  it("names the file after the order", () => {
    expect(qrFileName("W9")).toBe("morvik-pay-W9");
    expect(qrFileName(undefined)).toBe("morvik-pay-order");
  });

  it("reports a failing photo saver's message on Android 12 without trying the media plugin", async () => {
    const { set, calls } = plugins({ photoSaverFails: "x".repeat(100), media: true });
    expect(await saveQrToAlbum("data:image/png;base64,AA", "f", set, ANDROID_12)).toEqual({
      saved: false,
      message: "x".repeat(80),
    });
    expect(calls).toEqual(["PhotoSaver.save f 云栈铺"]);
  });

  it("falls back to the media plugin on Android 9, into the album under the albums folder", async () => {
    const { set, calls } = plugins({
      photoSaverFails: "denied",
      media: true,
      albumsPath: "/storage/Pictures//",
    });
    expect(await saveQrToAlbum("data:image/png;base64,AA", "f", set, ANDROID_9)).toEqual({ saved: true });
    expect(calls).toEqual([
      "PhotoSaver.save f 云栈铺",
      "Media.createAlbum 云栈铺",
      "Media.savePhoto /storage/Pictures/云栈铺 f",
    ]);
  });

  it("uses the media plugin alone when there is no photo saver, finding the album by name", async () => {
    const { set, calls } = plugins({ media: true });
    delete set.PhotoSaver;
    expect(await saveQrToAlbum("data:image/png;base64,AA", "f", set, ANDROID_12)).toEqual({ saved: true });
    expect(calls).toEqual(["Media.createAlbum 云栈铺", "Media.savePhoto album-7 f"]);
  });
});

describe("opening WeChat", () => {
  it("asks the launcher, and follows the link itself without one", async () => {
    const followed: string[] = [];
    const follow = (url: string) => void followed.push(url);
    const launcher = (result: unknown): PaymentPlugins => ({
      AppLauncher: { openUrl: async () => result as { completed: boolean } },
    });
    expect(await openWechat(launcher({ completed: true }), follow)).toBe(true);
    expect(await openWechat(launcher({ completed: false }), follow)).toBe(false);
    expect(
      await openWechat({ AppLauncher: { openUrl: () => Promise.reject(new Error("no")) } }, follow),
    ).toBe(false);
    expect(followed).toEqual([]);
    expect(await openWechat({}, follow)).toBe(true);
    expect(followed).toEqual(["weixin://"]);
  });
});

describe("long press", () => {
  afterEach(() => vi.useRealTimers());

  it("fires after 600 ms held still, not after a move of 11 pixels, nor once lifted", () => {
    vi.useFakeTimers();
    const fired: string[] = [];
    const press = createLongPress(() => fired.push("fired"));

    press.start(100, 100);
    press.move(106, 108); // 10 pixels away: still holding
    vi.advanceTimersByTime(599);
    expect(fired).toEqual([]);
    vi.advanceTimersByTime(1);
    expect(fired).toEqual(["fired"]);

    press.start(100, 100);
    press.move(111, 100);
    vi.advanceTimersByTime(1000);

    press.start(100, 100);
    vi.advanceTimersByTime(300);
    press.stop();
    vi.advanceTimersByTime(1000);
    expect(fired).toEqual(["fired"]);
  });
});
