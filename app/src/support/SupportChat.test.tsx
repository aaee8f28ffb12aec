import { act, cleanup, fireEvent, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { toast } from "sonner";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { ChatMessage, ChatStatus } from "../core/rpc/procedures";
import { SEEN_ID_KEY, CHAT_SESSION_ID_KEY } from "./support-storage";
import {
  agentMessage,
  renderChat,
  ServiceError,
  chatSessionNotFound,
  startSupportService,
  userMessage,
  type Handlers,
  type SupportService,
} from "./support.test-helper";
import { UnreadCounter } from "../shared/unread-counter";

// The chat window is its own chunk, transformed on first import: slow on a busy machine.
vi.setConfig({ testTimeout: 20_000 });

let service: SupportService | undefined;

beforeEach(() => localStorage.clear());
afterEach(async () => {
  cleanup();
  vi.useRealTimers();
  vi.unstubAllGlobals();
  service?.rpc.queryClient.clear();
  await service?.close();
  service = undefined;
});

/** A service whose session "s1" holds `messages` with `status`. */
function conversation(messages: ChatMessage[], status: ChatStatus = "human", extra: Handlers = {}): Handlers {
  return {
    "customerService.ensureSession": () => ({ sessionId: "s1", messages, status }),
    "customerService.poll": () => ({ messages, status }),
    "customerService.listFaqs": () => [],
    ...extra,
  };
}

async function start(handlers: Handlers, path = "/") {
  service = await startSupportService(handlers);
  const view = renderChat(service, path);
  return { service, view };
}

const openButton = () => screen.findByRole("button", { name: "打开在线客服" });
const toastTexts = () => toast.getHistory().map((entry) => ("title" in entry ? entry.title : undefined));

describe("button, badge and seen mark", () => {
  it("counts replies above the stored seen mark and clears them when the panel opens", async () => {
    localStorage.setItem(CHAT_SESSION_ID_KEY, "s1");
    localStorage.setItem(SEEN_ID_KEY, "10");
    await start(conversation([agentMessage(10), agentMessage(11), agentMessage(12)]));

    expect(await screen.findByRole("status", { name: "2 条未读消息" })).toHaveTextContent("2");
    expect(UnreadCounter.get()).toBe(2);

    await userEvent.click(await openButton());
    await waitFor(() => expect(UnreadCounter.get()).toBe(0));
    expect(localStorage.getItem(SEEN_ID_KEY)).toBe("12");
    expect(screen.getByRole("dialog", { name: "在线客服" })).toHaveTextContent("回复 12");
  });

  it("shows 9+ for eleven unread replies", async () => {
    localStorage.setItem(CHAT_SESSION_ID_KEY, "s1");
    await start(conversation(Array.from({ length: 11 }, (_, index) => agentMessage(index + 1))));
    expect(await screen.findByRole("status", { name: "11 条未读消息" })).toHaveTextContent("9+");
  });

  it("is absent on admin paths", async () => {
    await start(conversation([]), "/shop/admin/orders");
    await act(() => new Promise((resolve) => setTimeout(resolve, 20)));
    expect(screen.queryByRole("button", { name: "打开在线客服" })).toBeNull();
    act(() => void window.dispatchEvent(new Event("morvik:open-support")));
    expect(screen.queryByRole("dialog")).toBeNull();
  });
});

describe("panel", () => {
  it("opens and closes on the window events, telling the page companion", async () => {
    const phases: string[] = [];
    const listen = (event: Event) => phases.push((event as CustomEvent<{ phase: string }>).detail.phase);
    window.addEventListener("rave:support", listen);
    const { service } = await start(conversation([], "ai"));
    await openButton();

    await act(async () => void window.dispatchEvent(new Event("morvik:toggle-support")));
    const dialog = await screen.findByRole("dialog", { name: "在线客服" });
    expect(screen.queryByRole("button", { name: "打开在线客服" })).toBeNull();
    await waitFor(() => expect(service.callsTo("customerService.ensureSession")).toHaveLength(1));
    expect(service.callsTo("customerService.ensureSession")[0]).toEqual({
      locale: "zh",
      pageContext: { path: "/" },
    });
    expect(localStorage.getItem(CHAT_SESSION_ID_KEY)).toBe("s1");

    act(() => void window.dispatchEvent(new Event("morvik:toggle-support")));
    expect(dialog).toHaveAttribute("data-closing");
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    expect(await openButton()).toBeVisible();
    expect(phases).toEqual(["open", "close"]);
    window.removeEventListener("rave:support", listen);
  });

  it("offers the questions, answers a tapped one locally and offers the rest", async () => {
    const faqs = Array.from({ length: 7 }, (_, index) => ({
      id: index + 1,
      question: `问题${index + 1}`,
      answer: `答案${index + 1}[微笑]`,
    }));
    const { service } = await start(conversation([], "ai", { "customerService.listFaqs": () => faqs }));
    await userEvent.click(await openButton());

    expect(await screen.findByText("常见问题")).toBeVisible();
    expect(screen.getByText("你好,有什么可以帮你?")).toBeVisible();
    expect(screen.queryByRole("button", { name: /问题7/ })).toBeNull();
    await userEvent.click(screen.getByRole("button", { name: /问题1/ }));

    expect(screen.getByText("你可能还想问")).toBeVisible();
    expect(screen.getAllByRole("button", { name: /^问题/ })).toHaveLength(5);
    const dialog = screen.getByRole("dialog");
    expect(within(dialog).getByText("问题1")).toBeVisible();
    expect(within(dialog).getByText("答案1")).toContainElement(within(dialog).getByTitle("微笑"));
    expect(service.calls.map((call) => call.path)).not.toContain("customerService.sendMessage");
  });
});

describe("sending", () => {
  it("streams the assistant's reply, asks for verification and sends the follow-up once verified", async () => {
    const sent: string[] = [];
    const { service } = await start({
      ...conversation([], "ai"),
      "customerService.sendMessage": (input: { content: string }) => {
        sent.push(input.content);
        return { status: "ai" };
      },
      "customerService.verifyEmail": (input: { orderId?: string }) => {
        if (input.orderId !== "ORD-7") throw new ServiceError("no match");
        return null;
      },
    });
    service.replies.push([
      'event: delta\ndata: {"text":"请先',
      '验证身份"}\n\nevent: done\ndata: {"needVerify":true}\n',
      "\n",
    ]);
    service.replies.push([]);
    await userEvent.click(await openButton());

    const input = screen.getByPlaceholderText("输入你的问题…");
    await userEvent.type(input, "  我的卡密呢  {Enter}");
    expect(input).toHaveValue("");
    const box = await screen.findByRole("form", { name: "验证身份" });
    expect(screen.getByText("请先验证身份")).toBeVisible();
    expect(sent).toEqual(["我的卡密呢"]);
    expect(service.plainRequests[0]!.init?.body).toBe(JSON.stringify({ sessionId: "s1", locale: "zh" }));

    await userEvent.type(within(box).getByPlaceholderText("输入订单号"), "WRONG");
    await userEvent.click(within(box).getByRole("button", { name: "验证" }));
    expect(await within(box).findByRole("alert")).toHaveTextContent("订单号或验证码不正确,请重试");

    await userEvent.clear(within(box).getByPlaceholderText("输入订单号"));
    await userEvent.type(within(box).getByPlaceholderText("输入订单号"), "ORD-7{Enter}");
    await waitFor(() => expect(sent).toEqual(["我的卡密呢", "我已完成身份验证,请帮我查看订单详情。"]));
    expect(screen.queryByRole("form", { name: "验证身份" })).toBeNull();
    expect(service.callsTo("customerService.verifyEmail")).toContainEqual({
      sessionId: "s1",
      orderId: "ORD-7",
    });
  });

  it("hands over when the stream asks for it", async () => {
    const { service } = await start({
      ...conversation([], "ai"),
      "customerService.sendMessage": () => ({ status: "ai" }),
      "customerService.handoff": () => null,
    });
    service.replies.push(['event: delta\ndata: {"text":"正在转接"}\n\nevent: handoff\ndata: {}\n\n']);
    await userEvent.click(await openButton());
    await userEvent.type(screen.getByPlaceholderText("输入你的问题…"), "人工{Enter}");
    await waitFor(() =>
      expect(service.callsTo("customerService.handoff")).toEqual([
        { sessionId: "s1", reason: "AI 自动转接" },
      ]),
    );
  });

  it("sends once more to a new session when the service forgot the stored one", async () => {
    localStorage.setItem(CHAT_SESSION_ID_KEY, "old");
    const sentTo: string[] = [];
    const stored: ChatMessage[] = [];
    const { service } = await start({
      "customerService.ensureSession": (input: { sessionId?: string }) => ({
        sessionId: input.sessionId ?? "new",
        messages: [],
        status: "human",
      }),
      "customerService.poll": () => ({ messages: stored, status: "human" }),
      "customerService.listFaqs": () => [],
      "customerService.sendMessage": (input: { sessionId: string; content: string }) => {
        sentTo.push(input.sessionId);
        if (input.sessionId === "old") throw chatSessionNotFound();
        stored.push(userMessage(1, input.content));
        return { status: "human" };
      },
    });
    await userEvent.click(await openButton());
    await waitFor(() => expect(service.callsTo("customerService.ensureSession")).toHaveLength(1));
    await userEvent.type(screen.getByPlaceholderText("输入你的问题…"), "还在吗{Enter}");

    await waitFor(() => expect(sentTo).toEqual(["old", "new"]));
    expect(localStorage.getItem(CHAT_SESSION_ID_KEY)).toBe("new");
    expect(await screen.findByText("还在吗")).toBeVisible();
    expect(screen.getByText("已送达")).toBeVisible();
    expect(service.plainRequests).toHaveLength(0); // an agent has the conversation: no assistant reply
  });

  it("forgets a session that polling finds unknown", async () => {
    localStorage.setItem(CHAT_SESSION_ID_KEY, "gone");
    await start({
      "customerService.poll": () => {
        throw chatSessionNotFound();
      },
    });
    await waitFor(() => expect(localStorage.getItem(CHAT_SESSION_ID_KEY)).toBeNull());
  });
});

describe("images", () => {
  const paste = (target: Element, file: File | null, type: string) =>
    fireEvent.paste(target, { clipboardData: { items: [{ kind: "file", type, getAsFile: () => file }] } });

  it("refuses a 6 MB image without uploading and leaves text pastes alone", async () => {
    const { service } = await start(conversation([], "ai"));
    await userEvent.click(await openButton());
    const input = screen.getByPlaceholderText("输入你的问题…");

    const large = new File([new Uint8Array(6 * 1024 * 1024)], "big.png", { type: "image/png" });
    expect(paste(input, large, "image/png")).toBe(false);
    expect(toastTexts().at(-1)).toBe("图片不能超过 5MB");
    expect(paste(input, null, "text/plain")).toBe(true);
    await act(() => new Promise((resolve) => setTimeout(resolve, 20)));
    expect(service.plainRequests).toHaveLength(0);
  });

  it("uploads a pasted image and sends it with the text", async () => {
    const sent: unknown[] = [];
    const { service } = await start({
      ...conversation([userMessage(1)], "human"),
      "customerService.sendMessage": (input: unknown) => {
        sent.push(input);
        return { status: "human" };
      },
    });
    await userEvent.click(await openButton());
    const input = screen.getByPlaceholderText("输入你的问题…");
    paste(input, new File(["png"], "shot.png", { type: "image/png" }), "image/png");

    expect(await screen.findByRole("button", { name: "预览图片" })).toBeVisible();
    const upload = service.plainRequests.find((request) => request.url.includes("/api/support/upload"))!;
    expect(upload.url).toMatch(/\/api\/support\/upload\?sessionId=s1$/);
    expect(upload.init?.headers).toEqual({ "content-type": "image/png" });

    await userEvent.type(input, "看图{Enter}");
    await waitFor(() =>
      expect(sent).toEqual([{ sessionId: "s1", content: "看图", imageUrl: "/uploads/pasted.png" }]),
    );
    expect(screen.queryByRole("button", { name: "预览图片" })).toBeNull();
  });

  it("says so when the upload fails", async () => {
    const { service } = await start(conversation([], "ai"));
    service.endpoints["/api/support/upload"] = () => ({ status: 429, body: { error: "too many" } });
    await userEvent.click(await openButton());
    paste(
      screen.getByPlaceholderText("输入你的问题…"),
      new File(["x"], "a.gif", { type: "image/gif" }),
      "image/gif",
    );
    await waitFor(() => expect(toastTexts().at(-1)).toBe("图片发送失败,请重试"));
  });
});

describe("emoticon picker", () => {
  it("replaces the selection with the chosen code and leaves the caret after it", async () => {
    await start(conversation([], "ai"));
    await userEvent.click(await openButton());
    const input = screen.getByPlaceholderText<HTMLTextAreaElement>("输入你的问题…");
    await userEvent.type(input, "谢谢你");
    input.setSelectionRange(2, 3);

    await userEvent.click(screen.getByRole("button", { name: "表情" }));
    expect(screen.getByRole("tab", { name: "表情", selected: true })).toBeVisible();
    await userEvent.click(screen.getByRole("button", { name: "微笑" }));
    expect(input).toHaveValue("谢谢[微笑]");
    expect(input.selectionStart).toBe(6);

    await userEvent.click(screen.getByRole("tab", { name: "节日" }));
    await userEvent.click(screen.getByRole("button", { name: "庆祝" }));
    expect(input).toHaveValue("谢谢[微笑][庆祝]");

    fireEvent.keyDown(input, { key: "Escape" });
    expect(screen.queryByRole("tab", { name: "节日" })).toBeNull();
  });
});

describe("polling", () => {
  it("stops while the panel is closed and the conversation has ended, and runs fast while open", async () => {
    vi.useFakeTimers({
      shouldAdvanceTime: true,
      toFake: ["setTimeout", "clearTimeout", "setInterval", "clearInterval"],
    });
    localStorage.setItem(CHAT_SESSION_ID_KEY, "s1");
    const { service } = await start(conversation([agentMessage(3)], "closed"));
    await waitFor(() => expect(service.callsTo("customerService.poll")).toHaveLength(1));

    await act(() => vi.advanceTimersByTimeAsync(65_000));
    expect(service.callsTo("customerService.poll")).toHaveLength(1);

    await userEvent.click(await openButton());
    const before = service.callsTo("customerService.poll").length;
    await act(() => vi.advanceTimersByTimeAsync(3_100));
    await waitFor(() => expect(service.callsTo("customerService.poll").length).toBeGreaterThan(before));
    expect(screen.getByText("会话已结束")).toBeVisible();
  });
});
