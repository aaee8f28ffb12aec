import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, expect, it, vi } from "vitest";
import { MessageBubble, type MessageBubbleProps } from "./MessageBubble";

afterEach(() => {
  cleanup();
  vi.unstubAllEnvs();
});

const base: MessageBubbleProps = {
  role: "agent",
  content: "",
  timeLabel: "09:05",
  agentFallback: "人工客服",
  imageAlt: "图片",
  onPreview: () => {},
  receiptLabels: { read: "已读", delivered: "已送达" },
};

it("shows an emoticon's picture, then its Unicode character, then the bracketed code", () => {
  vi.stubEnv("VITE_EMOTICON_BASE_URL", "https://img.example/");
  render(<MessageBubble {...base} content="[微笑]好的[未知][熊]" />);
  const smile = screen.getByTitle("微笑");
  expect(smile).toHaveAttribute("src", "https://img.example/emoji_smile.png?width=96&height=96");
  expect(smile).toHaveAttribute("alt", "🙂");
  expect(screen.getByText(/好的\[未知\]/)).toBeVisible();

  fireEvent.error(smile);
  expect(screen.getByTitle("微笑")).toHaveTextContent("🙂");
  fireEvent.error(screen.getByRole("img", { name: "熊" }));
  expect(screen.getByText("[熊]")).toBeVisible();
});

it("shows Unicode characters when no image store is configured", () => {
  render(<MessageBubble {...base} content="[强][谢谢]" />);
  expect(screen.queryByRole("img")).toBeNull();
  expect(screen.getByTitle("强")).toHaveTextContent("👍");
  expect(screen.getByText("[谢谢]")).toBeVisible();
});

it("heads agent messages with the agent's name, or the fallback label", () => {
  const { rerender } = render(<MessageBubble {...base} content="您好" agentName="小云" />);
  expect(screen.getByText("小云")).toBeVisible();
  rerender(<MessageBubble {...base} content="您好" agentName="" />);
  expect(screen.getByText("人工客服")).toBeVisible();
});

it("draws an image-only message without a text bubble and previews the picture when pressed", () => {
  const onPreview = vi.fn();
  const { container } = render(
    <MessageBubble
      {...base}
      role="user"
      content="@_user_1 "
      imageUrl="/uploads/a.png"
      onPreview={onPreview}
      receipt="read"
    />,
  );
  expect(container.querySelector(".rounded-2xl")).toBeNull();
  const image = screen.getByRole("img", { name: "图片" });
  expect(image.getAttribute("src")).toMatch(/\/uploads\/a\.png$/);
  fireEvent.click(image);
  expect(onPreview).toHaveBeenCalledWith("/uploads/a.png");
  expect(screen.getByText("已读")).toHaveClass("text-emerald-600");
  expect(screen.getByText("09:05")).toBeVisible();
});
