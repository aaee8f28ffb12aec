import { afterEach, describe, expect, it } from "vitest";
import { legacyDetailKey, readStoredLegacyAnswer, storeLegacyAnswer } from "./purchase-storage";

afterEach(() => localStorage.clear());

describe("purchase storage", () => {
  it("round-trips a legacy answer under its key and ignores what is not one", () => {
    const answer = { item: { title: "T", num: 3, price: 9.9 } };
    storeLegacyAnswer(12, answer);
    expect(localStorage.getItem("morvik:products:detail:12")).toBe(JSON.stringify(answer));
    expect(readStoredLegacyAnswer(12)).toEqual(answer);

    for (const stored of ["{not json", "null", '{"item":null}', "[]"]) {
      localStorage.setItem(legacyDetailKey(13), stored);
      expect(readStoredLegacyAnswer(13)).toBeNull();
    }
  });
});
