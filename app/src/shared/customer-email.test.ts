import { afterEach, describe, expect, it } from "vitest";
import { isValidEmail, rememberEmail, CUSTOMER_EMAIL_KEY } from "./customer-email";

afterEach(() => localStorage.clear());

describe("e-mail pattern", () => {
  it.each(["a@b.co", "First.Last+tag@mail.example.COM", "x_y%z-1@sub-domain.example.info"])(
    "accepts %s",
    (email) => expect(isValidEmail(email)).toBe(true),
  );
  it.each(["", "a@b", "a@b.c", "a@b.abcde", "a b@c.com", "a@b.com ", "@b.com", "a@.com2", "a@b.c0m"])(
    "refuses %j",
    (email) => expect(isValidEmail(email)).toBe(false),
  );
});

describe("remembered e-mail", () => {
  it("keeps the typed e-mail only once it is valid", () => {
    rememberEmail("a@b.co");
    rememberEmail("a@b.co.x");
    expect(localStorage.getItem(CUSTOMER_EMAIL_KEY)).toBe("a@b.co");
  });
});
