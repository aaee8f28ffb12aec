import { expect, it } from "vitest";
import { messageTimeLabel } from "./time-label";

const now = new Date(2025, 5, 15, 20, 30);

it.each([
  ["today, zh", new Date(2025, 5, 15, 9, 5), "zh", /^09:05$/],
  ["yesterday, zh", new Date(2025, 5, 14, 23, 59), "zh", /^06\/14 23:59$/],
  ["today, en", new Date(2025, 5, 15, 9, 5), "en", /^09:05\s?AM$/],
  ["another day, ja (English format)", new Date(2024, 11, 3, 14, 0), "ja", /^12\/03,? 02:00\s?PM$/],
])("labels a message from %s", (_, at, locale, label) => {
  expect(messageTimeLabel(at.toISOString(), locale, now)).toMatch(label);
});

it("shows nothing for an invalid time", () => {
  expect(messageTimeLabel("not a time", "zh", now)).toBe("");
  expect(messageTimeLabel("", "en", now)).toBe("");
});
