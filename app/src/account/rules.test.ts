import { describe, expect, it } from "vitest";
import { formatUsd } from "../core/money";
import type { PayOption } from "../core/rpc/procedures";
import { ledgerTypeKey, signedUsd } from "./ledger";
import {
  canSavePassword,
  filterCodeInput,
  isCodeComplete,
  isLoginEmail,
  mailLocale,
  passwordChangeProblem,
} from "./login-rules";
import {
  canSubmitRecharge,
  isQuickAmountChosen,
  minimumHintText,
  readAmount,
  rechargePaymentOf,
} from "./recharge-rules";

describe("login rules", () => {
  it.each([
    ["a@b.c", true],
    ["first.last+tag@mail.example.com", true],
    ["@b.c", false],
    ["a@.c", false],
    ["a@b.", false],
    ["a@bc", false],
    ["a b@c.d", false],
    ["a@b@c.d", false],
    ["", false],
  ])("e-mail %j valid: %s", (email, valid) => {
    expect(isLoginEmail(email)).toBe(valid);
  });

  it("keeps the first six digits of a code and submits from four", () => {
    expect(filterCodeInput("12a3b4")).toBe("1234");
    expect(filterCodeInput("1234567")).toBe("123456");
    expect(filterCodeInput("١٢٣ 45")).toBe("45");
    expect(isCodeComplete("123")).toBe(false);
    expect(isCodeComplete("1234")).toBe(true);
  });

  it("mails codes in the interface language where one exists, else in Chinese", () => {
    expect(mailLocale("ja")).toBe("ja");
    expect(mailLocale("zh")).toBe("zh");
    expect(mailLocale("fr" as never)).toBe("zh");
  });

  it("saves a password only when both entries are long enough and, to change one, the current is given", () => {
    const set = {
      hasPassword: false,
      currentPassword: "",
      newPassword: "12345678",
      confirmation: "12345678",
    };
    expect(canSavePassword(set)).toBe(true);
    expect(canSavePassword({ ...set, newPassword: "1234567" })).toBe(false);
    expect(canSavePassword({ ...set, hasPassword: true })).toBe(false);
    expect(canSavePassword({ ...set, hasPassword: true, currentPassword: "old" })).toBe(true);

    expect(passwordChangeProblem({ ...set, newPassword: "1234567" })).toBe("passwordTooShort");
    expect(passwordChangeProblem({ ...set, confirmation: "12345679" })).toBe("passwordMismatch");
    expect(passwordChangeProblem(set)).toBeNull();
  });
});

describe("recharge rules", () => {
  it("reads only plain amounts and refuses the rest without rewriting them", () => {
    const cases: [string, number, string | null][] = [
      ["50", 50, null],
      ["12.5", 12.5, null],
      [" 10.25 ", 10.25, null],
      ["", 0, null],
      ["0", 0, "amountNotPositive"],
      ["0.00", 0, "amountNotPositive"],
      ["-5", 0, "amountInvalid"],
      ["1e9", 0, "amountInvalid"],
      ["12.5.3", 0, "amountInvalid"],
      ["1.234", 0, "amountInvalid"],
      [".5", 0, "amountInvalid"],
      ["1234567890", 0, "amountInvalid"],
    ];
    for (const [text, amount, problem] of cases) {
      expect(readAmount(text), text).toEqual({ amount, problem });
    }
  });

  it("lights a quick amount only for exactly its number", () => {
    expect(isQuickAmountChosen("50", 50)).toBe(true);
    expect(isQuickAmountChosen("50.0", 50)).toBe(false);
  });

  it("blocks a crypto recharge below the chosen currency's minimum", () => {
    const options: PayOption[] = [{ value: "usdterc20", label: "USDT", icon: "₮", minUsd: 13 }];
    const crypto = { method: "crypto" as const, options, currency: "usdterc20" };
    expect(minimumHintText(13)).toBe("$13");
    expect(minimumHintText(12.01)).toBe("$13");
    expect(canSubmitRecharge({ ...crypto, amount: 12.5 })).toBe(false);
    expect(canSubmitRecharge({ ...crypto, amount: 13 })).toBe(true);
    expect(canSubmitRecharge({ ...crypto, amount: 13, currency: "usdttrc20" })).toBe(false);
    expect(canSubmitRecharge({ ...crypto, amount: 12.5, method: "wechat" })).toBe(true);
    expect(canSubmitRecharge({ ...crypto, amount: 0, method: "wechat" })).toBe(false);
  });

  it("turns a recharge order into the dialog's content, never keeping details of another layout", () => {
    const chosen = { method: "crypto" as const, currency: "usdttrc20" };
    expect(
      rechargePaymentOf(
        {
          order_id: "R1",
          pay_method: "weixin",
          qrcode_url: "/qr.png",
          pay_url: "weixin://pay",
          amount_cny: 72.5,
        },
        chosen,
      ),
    ).toEqual({
      orderId: "R1",
      method: "wechat",
      qrCodeUrl: "/qr.png",
      payUrl: "weixin://pay",
      priceCny: 72.5,
      cryptoInfo: null,
    });

    const crypto = rechargePaymentOf(
      { order_id: "R2", pay_method: "nowpayments", pay_address: "TX9" },
      chosen,
    );
    expect(crypto).toMatchObject({ method: "crypto", qrCodeUrl: "", payUrl: null });
    expect(crypto.cryptoInfo).toMatchObject({
      address: "TX9",
      amount: 0,
      currency: "usdttrc20",
      remainingSeconds: 1200,
    });

    expect(rechargePaymentOf({ order_id: "R3", pay_method: "nowpayments" }, chosen)).toMatchObject({
      method: "crypto",
      cryptoInfo: null,
      qrCodeUrl: "",
    });
  });
});

describe("ledger display", () => {
  it.each([
    [-5, "-$5.00"],
    [0, "+$0.00"],
    [12.345, "+$12.35"],
  ])("a change of %d reads %s", (delta, text) => {
    expect(signedUsd(delta).text).toBe(text);
  });

  it("labels known types by text key and others as they are", () => {
    expect(ledgerTypeKey("refund")).toBe("ledgerType_refund");
    expect(ledgerTypeKey("bonus")).toBeNull();
    expect(formatUsd(3)).toBe("$3.00");
  });
});
