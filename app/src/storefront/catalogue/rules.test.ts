import { describe, expect, it } from "vitest";
import { createNoticeDiary, localDateText, NOTICE_LAST_SHOWN_KEY, type NoticeStorage } from "./daily-notice";
import { createGlows, stepGlow, GLOW_RADIUS_MAX, GLOW_RADIUS_MIN } from "./glows";
import { resolveIconName, platformIconName } from "./icon-names";
import { heroLetterDelayMs, heroSettleMs, tiltAt } from "./motion";
import { clampPage, columnsForWidth, gridFit, pageCount, pageOf } from "./paging";
import { countUpValue, formatPrice, rateOf } from "./price";
import { customerName, tickerDurationSeconds, tickerRepeat } from "./ticker";
import { nameBeforeAccounts } from "./platforms";

describe("desktop paging", () => {
  it.each([
    [639, 2],
    [640, 3],
    [1023, 3],
    [1024, 4],
    [1279, 4],
    [1280, 5],
  ])("a window %i px wide has %i columns", (width, columns) => {
    expect(columnsForWidth(width)).toBe(columns);
  });

  it("fits two rows of four columns into a window with room for two rows", () => {
    // 120 px above the grid, 64 px kept for the pager, two rows of 180 px and a little spare.
    const fit = gridFit(1100, 120 + 64 + 2 * 180 + 179, 120);
    expect(fit).toEqual({ columns: 4, rows: 2 });
    expect(fit.rows * fit.columns).toBe(8);
  });

  it("keeps at least one row however short the window", () => {
    expect(gridFit(800, 300, 280).rows).toBe(1);
  });

  it("pulls the page back when the list shrinks below it", () => {
    const pageSize = 8;
    let page = 2; // the third of three pages of 20 cards
    expect(pageCount(20, pageSize)).toBe(3);
    page = clampPage(page, pageCount(5, pageSize));
    expect(page).toBe(0);
    expect(pageCount(0, pageSize)).toBe(1);
    expect(pageOf([1, 2, 3, 4, 5, 6, 7, 8, 9, 10], 1, 8)).toEqual([9, 10]);
  });
});

describe("recent purchases ticker", () => {
  it.each([
    [3, 12, 25.2],
    [1, 32, 22.4],
    [16, 2, 22.4],
    [20, 2, 28],
    [8, 4, 22.4],
  ])("%i entries repeat %i times and run for %f s", (entries, repeat, seconds) => {
    expect(tickerRepeat(entries)).toBe(repeat);
    expect(tickerDurationSeconds(entries, repeat)).toBeCloseTo(seconds, 9);
  });

  it("never runs faster than 10 s", () => {
    expect(tickerDurationSeconds(2, 2)).toBe(10);
  });

  it.each([
    ["li.lei@example.com", "li.lei"],
    ["no-at-sign", "no-at-sign"],
    ["@example.com", null],
    ["", null],
    [null, null],
    [undefined, null],
  ])("shows %s as %s", (email, name) => {
    expect(customerName(email)).toBe(name);
  });
});

describe("icon resolution", () => {
  it.each<[string, Parameters<typeof resolveIconName>[0], string]>([
    ["the item's own icon", { icon: "youtube", title: "Telegram", category: "telegram" }, "youtube"],
    ["a redemption-code title", { title: "知乎盐选会员兑换码", category: "telegram" }, "zhihu"],
    ["a platform of the registry", { title: "Gmail 老号", category: "telegram" }, "telegram"],
    [
      "a grouping platform's subcategory",
      { title: "x", category: "other-accounts", subcategory: "AI accounts" },
      "robot",
    ],
    ["a game with an icon", { title: "x", category: "games", subcategory: "Steam" }, "steam"],
    ["any other game", { title: "x", category: "games", subcategory: "Minecraft" }, "gamepad"],
    ["any e-mail of the group", { title: "x", category: "other-emails", subcategory: "Yahoo" }, "envelope"],
    [
      "subcategory names match exactly",
      { title: "x", category: "other-accounts", subcategory: "snapchat" },
      "user-circle",
    ],
    ["subcategories of plain platforms", { title: "x", category: "vk", subcategory: "Steam" }, "vk"],
    ["a keyword in a Chinese title", { title: "推特蓝标账号", category: "unknown" }, "twitter"],
    ["keywords in order", { title: "Outlook 与 Telegram 组合" }, "telegram"],
    ["keywords ignore case", { title: "ChatGPT Plus" }, "chatgpt"],
    ["openai counts as chatgpt", { title: "OpenAI API key" }, "chatgpt"],
    ["icloud counts as apple", { title: "iCloud 账号" }, "apple"],
    ["nothing matches", { title: "神秘账号" }, "user-circle"],
  ])("%s", (_, subject, icon) => {
    expect(resolveIconName(subject)).toBe(icon);
  });

  it("gives categories the service's icon, else the registry's, else the generic one", () => {
    expect(platformIconName("telegram", "gmail")).toBe("gmail");
    expect(platformIconName("games", "")).toBe("gamepad");
    expect(platformIconName("mastodon", null)).toBe("user-circle");
  });
});

describe("prices", () => {
  it.each([
    [12.5, "zh", 7.2, "¥90.00"],
    [0.155, "zh", 6.7, "¥1.04"],
    [12.5, "en", 7.2, "$12.50"],
    [3, "ja", 7.2, "$3.00"],
    [1.006, "ko", 7.2, "$1.01"],
  ])("%f dollars in %s at %f is %s", (usd, locale, rate, text) => {
    expect(formatPrice(usd, locale, rate)).toBe(text);
  });

  it("uses 6.7 yuan per dollar when the catalogue has no usable rate", () => {
    expect([rateOf(undefined), rateOf(null), rateOf(0), rateOf(Number.NaN), rateOf(7.1)]).toEqual([
      6.7, 6.7, 6.7, 6.7, 7.1,
    ]);
  });

  it("counts up with an ease-out and lands on the price", () => {
    expect(countUpValue(10, 0)).toBe(0);
    expect(countUpValue(10, 300)).toBeCloseTo(8.75, 9);
    expect(countUpValue(10, 600)).toBe(10);
    expect(countUpValue(10, 5000)).toBe(10);
  });
});

describe("motion", () => {
  it("reveals the hero title letter by letter, then settles", () => {
    expect([0, 1, 7].map(heroLetterDelayMs)).toEqual([120, 170, 470]);
    // Eight letters: the last shows at 470 ms, the title settles 650 ms later.
    expect(heroSettleMs(8)).toBe(1120);
  });

  it("tilts towards the pointer, at most 5 degrees", () => {
    const rect = { left: 100, top: 50, width: 200, height: 100 };
    expect(tiltAt(300, 50, rect)).toEqual({ rotateX: 5, rotateY: 5, glowX: 100, glowY: 0 });
    expect(tiltAt(200, 100, rect)).toEqual({ rotateX: 0, rotateY: 0, glowX: 50, glowY: 50 });
    expect(tiltAt(-500, 900, rect)).toMatchObject({ rotateX: -5, rotateY: -5 });
  });

  it("makes six glows that wrap a quarter of the size beyond each edge", () => {
    const glows = createGlows(400, 200, () => 0.5);
    expect(glows).toHaveLength(6);
    for (const glow of glows) {
      expect(glow.radius).toBeGreaterThanOrEqual(GLOW_RADIUS_MIN);
      expect(glow.radius).toBeLessThanOrEqual(GLOW_RADIUS_MAX);
    }
    const glow = { x: 490, y: -40, radius: 100, colour: "#fff", vx: 20, vy: -20 };
    // Right bound 500, left bound -100: 490 + 20 = 510 re-enters at -90. Top bound -50: -60 re-enters at 240.
    expect(stepGlow(glow, 1, 400, 200)).toMatchObject({ x: -90, y: 240 });
    expect(stepGlow(glow, 0.25, 400, 200)).toMatchObject({ x: 495, y: -45 });
  });
});

describe("daily purchase notice", () => {
  function memoryStorage(): NoticeStorage & { data: Map<string, string> } {
    const data = new Map<string, string>();
    return {
      data,
      getItem: (key) => data.get(key) ?? null,
      setItem: (key, value) => void data.set(key, value),
    };
  }

  it("opens the first time on a day only, also for a new page that day", () => {
    const storage = memoryStorage();
    expect(createNoticeDiary(() => storage).claim("2025-03-01")).toBe(true);
    expect(storage.data.get(NOTICE_LAST_SHOWN_KEY)).toBe("2025-03-01");
    const nextPage = createNoticeDiary(() => storage);
    expect(nextPage.claim("2025-03-01")).toBe(false);
    expect(nextPage.claim("2025-03-02")).toBe(true);
  });

  it("counts a showing opened by hand", () => {
    const storage = memoryStorage();
    const diary = createNoticeDiary(() => storage);
    diary.markShown("2025-03-01");
    expect(diary.claim("2025-03-01")).toBe(false);
  });

  it("falls back to the page's memory when storage throws or is missing", () => {
    const broken: NoticeStorage = {
      getItem: () => {
        throw new Error("SecurityError");
      },
      setItem: () => {
        throw new Error("QuotaExceededError");
      },
    };
    for (const storage of [
      () => broken,
      () => null,
      (): NoticeStorage => {
        throw new Error("denied");
      },
    ]) {
      const diary = createNoticeDiary(storage);
      expect(diary.claim("2025-03-01")).toBe(true);
      expect(diary.claim("2025-03-01")).toBe(false);
    }
  });

  it("writes the local date", () => {
    expect(localDateText(new Date(2025, 0, 5, 23, 59))).toBe("2025-01-05");
  });
});

describe("category names in account headings", () => {
  it("drops the account word the heading repeats, and only that", () => {
    const cases: [string, string][] = [
      ["游戏账号", "游戏"],
      ["Other Accounts", "Other"],
      ["その他アカウント", "その他"],
      ["기타 계정", "기타"],
      ["Telegram", "Telegram"],
      ["账号", "账号"],
    ];
    for (const [name, shown] of cases) expect(nameBeforeAccounts(name), name).toBe(shown);
  });
});
