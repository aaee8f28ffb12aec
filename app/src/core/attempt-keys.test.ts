import { describe, expect, it } from "vitest";
import { AttemptKeys } from "./attempt-keys";

describe("AttemptKeys", () => {
  it("repeats the key of an unanswered attempt and starts anew after an answer or another request", () => {
    const keys = new AttemptKeys();
    const first = keys.keyFor({ productId: 1, num: 2 });
    expect(first).toMatch(/^[0-9a-f]{32}$/);
    expect(keys.keyFor({ productId: 1, num: 2 })).toBe(first);

    const changed = keys.keyFor({ productId: 1, num: 3 });
    expect(changed).not.toBe(first);

    keys.answered();
    expect(keys.keyFor({ productId: 1, num: 3 })).not.toBe(changed);
  });
});
