import { afterEach, describe, expect, it, vi } from "vitest";
import { EMOJI_PICKER_GROUPS, EmojiCatalog, emoticonImageUrl, pickerCodes } from "./emoji-catalog";
import { cleanMessageText, splitMessageText } from "./message-text";
import { insertAtCaret } from "./text-insert";

describe("message text", () => {
  it.each([
    ["@_user_12  你好", "你好"],
    ["@_all 请注意\t\t今晚维护 @_user_3", "请注意 今晚维护"],
    ["联系 @_allen 或 @_user_x", "联系 @_allen 或 @_user_x"],
    ["没有提及,  两个空格保留 ", "没有提及,  两个空格保留 "],
  ])("cleans %j to %j", (text, cleaned) => {
    expect(cleanMessageText(text)).toBe(cleaned);
  });

  it("splits catalogue codes into emoticons and keeps other bracketed text", () => {
    expect(splitMessageText("[微笑]好的[未知]")).toEqual([
      { kind: "emoticon", code: "微笑", unicode: "🙂", image: "smile" },
      { kind: "text", text: "好的[未知]" },
    ]);
    expect(splitMessageText("[[熊]]")).toEqual([
      { kind: "text", text: "[" },
      { kind: "emoticon", code: "熊", image: "bear" },
      { kind: "text", text: "]" },
    ]);
  });

  it("never reads a bracketed text of nine characters as an emoticon", () => {
    expect(splitMessageText("[一二三四五六七八九]")).toEqual([
      { kind: "text", text: "[一二三四五六七八九]" },
    ]);
  });

  it("yields no part for a text that is empty once cleaned", () => {
    expect(splitMessageText("")).toEqual([]);
    expect(splitMessageText("@_user_5 ")).toEqual([]);
  });
});

describe("emoticon catalogue", () => {
  afterEach(() => vi.unstubAllEnvs());

  it("holds 176 codes, 167 with a Unicode fallback and 142 with a picture", () => {
    const entries = [...EmojiCatalog.values()];
    expect(entries).toHaveLength(176);
    expect(entries.filter((entry) => entry.unicode)).toHaveLength(167);
    expect(entries.filter((entry) => entry.image)).toHaveLength(142);
    expect(EmojiCatalog.get("饥饿")).toEqual({ code: "饥饿", unicode: "😋" });
    expect(EmojiCatalog.get("谢谢")).toEqual({ code: "谢谢", image: "thanks_v2" });
  });

  it("offers every picker code, in order, and each group's icon from the catalogue", () => {
    expect(EMOJI_PICKER_GROUPS.map((group) => [group.key, pickerCodes(group).length])).toEqual([
      ["faces", 49],
      ["gestures", 23],
      ["objects", 18],
      ["festival", 8],
    ]);
    expect(pickerCodes(EMOJI_PICKER_GROUPS[3]!)[0]!.code).toBe("晚安");
    for (const group of EMOJI_PICKER_GROUPS) expect(EmojiCatalog.get(group.icon)?.image).toBeTruthy();
  });

  it("builds picture addresses under the configured store only", () => {
    expect(emoticonImageUrl("smile", "https://img.example/emoji/")).toBe(
      "https://img.example/emoji/emoji_smile.png?width=96&height=96",
    );
    expect(emoticonImageUrl("smile", "")).toBeNull();
    vi.stubEnv("VITE_EMOTICON_BASE_URL", "https://store.example");
    expect(emoticonImageUrl("bear")).toBe("https://store.example/emoji_bear.png?width=96&height=96");
  });
});

describe("insertion at the caret", () => {
  it.each([
    ["at the caret", "ab", 1, 1, { value: "a[微笑]b", caret: 5 }],
    ["over a selection", "abcd", 1, 3, { value: "a[微笑]d", caret: 5 }],
    ["at the end without a caret", "ab", null, null, { value: "ab[微笑]", caret: 6 }],
    ["with positions out of range", "ab", 9, 12, { value: "ab[微笑]", caret: 6 }],
  ])("inserts %s", (_, value, start, end, expected) => {
    expect(insertAtCaret(value, start, end, "[微笑]")).toEqual(expected);
  });
});
