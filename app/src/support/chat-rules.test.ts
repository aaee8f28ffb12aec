import { describe, expect, it, vi } from "vitest";
import type { ChatMessage, ChatStatus } from "../core/rpc/procedures";
import {
  badgeText,
  chatStatus,
  faqExchange,
  imageProblem,
  isChatSessionNotFound,
  offeredFaqs,
  pollInterval,
  readReceipt,
  unreadCount,
} from "./chat-rules";
import { withChatSession } from "./chat-session-retry";
import { toUnreadCount, UnreadCounter } from "../shared/unread-counter";

const message = (id: number, role: ChatMessage["role"]): ChatMessage => ({
  id,
  role,
  content: "",
  createdAt: "2025-01-01T00:00:00Z",
});

describe("polling", () => {
  it.each<[boolean, ChatStatus, number | null]>([
    [true, "ai", 3000],
    [true, "closed", 3000],
    [false, "human", 30_000],
    [false, "waiting_human", 30_000],
    [false, "closed", null],
  ])("open %s, status %s: every %s ms", (open, status, interval) => {
    expect(pollInterval(open, status)).toBe(interval);
  });
});

it("reads an unknown status as the initial one", () => {
  expect(["human", "closed", "transferring", undefined].map(chatStatus)).toEqual([
    "human",
    "closed",
    "ai",
    "ai",
  ]);
});

describe("unread count", () => {
  it("counts replies above the seen mark, never the buyer's own", () => {
    const list = [
      message(9, "user"),
      message(10, "agent"),
      message(11, "agent"),
      message(12, "system"),
      message(13, "user"),
    ];
    expect(unreadCount(list, 10)).toBe(2);
    expect(unreadCount(list, 0)).toBe(3);
    expect(unreadCount(list, 12)).toBe(0);
  });

  it.each([
    [0, ""],
    [1, "1"],
    [9, "9"],
    [10, "9+"],
    [11, "9+"],
  ])("shows %i as %j", (count, text) => {
    expect(badgeText(count)).toBe(text);
  });

  it("stores whole numbers ≥ 0 and tells subscribers only about changes", () => {
    expect([-3, 2.7, Number.NaN, "4", null, 5].map(toUnreadCount)).toEqual([0, 2, 0, 0, 0, 5]);
    const listener = vi.fn();
    const unsubscribe = UnreadCounter.subscribe(listener);
    UnreadCounter.set(3);
    UnreadCounter.set(3);
    UnreadCounter.set(-1);
    UnreadCounter.set(Number.NaN);
    unsubscribe();
    expect(UnreadCounter.get()).toBe(0);
    expect(listener).toHaveBeenCalledTimes(2);
  });
});

describe("read receipt", () => {
  const list = [message(5, "user"), message(6, "agent"), message(7, "user"), message(8, "agent")];

  it.each<[ChatStatus, number | null, ReturnType<typeof readReceipt>]>([
    ["human", 6, { messageId: 7, receipt: "delivered" }],
    ["human", 7, { messageId: 7, receipt: "read" }],
    ["waiting_human", null, { messageId: 7, receipt: "delivered" }],
    ["ai", 7, null],
    ["closed", 7, null],
  ])("status %s, read until %s", (status, until, expected) => {
    expect(readReceipt(list, status, until)).toEqual(expected);
  });

  it("has nothing to mark without a buyer message", () => {
    expect(readReceipt([message(2, "agent")], "human", 9)).toBeNull();
  });
});

describe("failures", () => {
  it("recognises a forgotten session by its code or its message", () => {
    expect(isChatSessionNotFound({ message: "x", data: { code: "NOT_FOUND" } })).toBe(true);
    expect(isChatSessionNotFound(new Error("会话不存在或已过期"))).toBe(true);
    expect(isChatSessionNotFound({ message: "Unauthorized", data: { code: "UNAUTHORIZED" } })).toBe(false);
    expect(isChatSessionNotFound(null)).toBe(false);
  });

  it.each([
    [{ type: "image/png", size: 5 * 1024 * 1024 }, null],
    [{ type: "image/jpeg", size: 5 * 1024 * 1024 + 1 }, "imageTooLarge"],
    [{ type: "application/pdf", size: 10 }, "imageInvalid"],
    [{ type: "", size: 10 }, "imageInvalid"],
  ])("checks %j", (file, problem) => {
    expect(imageProblem(file)).toBe(problem);
  });
});

describe("session retry", () => {
  const notFound = Object.assign(new Error("gone"), { data: { code: "NOT_FOUND" } });

  it("creates a new session once when the service forgot the current one", async () => {
    const ensure = vi.fn(async () => "new");
    const action = vi.fn(async (id: string) => {
      if (id === "old") throw notFound;
      return `sent to ${id}`;
    });
    await expect(withChatSession("old", ensure, action)).resolves.toEqual({
      sessionId: "new",
      result: "sent to new",
    });
    expect(ensure).toHaveBeenCalledExactlyOnceWith(true);
  });

  it("gives up on other failures, a second not-found, or no session", async () => {
    const ensure = vi.fn(async () => "new");
    await expect(
      withChatSession("old", ensure, async () => Promise.reject(new Error("down"))),
    ).resolves.toBeNull();
    expect(ensure).not.toHaveBeenCalled();
    await expect(withChatSession("old", ensure, async () => Promise.reject(notFound))).resolves.toBeNull();
    expect(ensure).toHaveBeenCalledTimes(1);
    const action = vi.fn();
    await expect(withChatSession(null, async () => null, action)).resolves.toBeNull();
    expect(action).not.toHaveBeenCalled();
  });
});

describe("frequently asked questions", () => {
  const faqs = Array.from({ length: 8 }, (_, index) => ({
    id: index + 1,
    question: `Q${index + 1}`,
    answer: "A",
  }));

  it("offers the first six not yet tapped, only to start an assistant conversation", () => {
    expect(offeredFaqs(faqs, new Set(), "ai", 0).map((faq) => faq.id)).toEqual([1, 2, 3, 4, 5, 6]);
    expect(offeredFaqs(faqs, new Set([2, 7]), "ai", 0).map((faq) => faq.id)).toEqual([1, 3, 4, 5, 6]);
    expect(offeredFaqs(faqs, new Set(), "ai", 1)).toEqual([]);
    expect(offeredFaqs(faqs, new Set(), "human", 0)).toEqual([]);
  });

  it("numbers local exchanges down from -1, question first", () => {
    const now = new Date("2025-03-01T08:00:00Z");
    const [question, answer] = faqExchange(faqs[0]!, 2, now);
    expect(question).toMatchObject({
      id: -3,
      role: "user",
      content: "Q1",
      createdAt: "2025-03-01T08:00:00.000Z",
    });
    expect(answer).toMatchObject({ id: -4, role: "assistant", content: "A" });
  });
});
