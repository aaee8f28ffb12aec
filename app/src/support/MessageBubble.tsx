import { useMemo } from "react";
import type { ChatRole } from "../core/rpc/procedures";
import type { ReadReceipt } from "./chat-rules";
import { ChatImage } from "./ChatImage";
import { Emoticon } from "./Emoticon";
import { splitMessageText } from "./message-text";

export interface MessageBubbleProps {
  role: ChatRole;
  content: string;
  imageUrl?: string | null;
  agentName?: string | null;
  /** Empty for none (the streamed reply). */
  timeLabel: string;
  /** Heads agent messages without a name. */
  agentFallback: string;
  imageAlt: string;
  onPreview: (imageUrl: string) => void;
  receipt?: ReadReceipt | null;
  receiptLabels: Record<ReadReceipt, string>;
}

export function MessageBubble({
  role,
  content,
  imageUrl,
  agentName,
  timeLabel,
  agentFallback,
  imageAlt,
  onPreview,
  receipt,
  receiptLabels,
}: MessageBubbleProps) {
  const parts = useMemo(() => splitMessageText(content), [content]);

  if (role === "system") {
    return (
      <p className="mx-auto max-w-[85%] px-2 text-center text-xs whitespace-pre-wrap text-slate-400 dark:text-slate-500">
        {parts.map((part, index) =>
          part.kind === "text" ? part.text : <Emoticon key={index} entry={part} />,
        )}
      </p>
    );
  }

  const own = role === "user";
  return (
    <div className={`flex flex-col gap-1 ${own ? "items-end" : "items-start"}`} data-role={role}>
      {role === "agent" && (
        <span className="px-1 text-xs text-slate-500 dark:text-slate-400">{agentName || agentFallback}</span>
      )}
      {imageUrl && <ChatImage url={imageUrl} alt={imageAlt} onPreview={() => onPreview(imageUrl)} />}
      {parts.length > 0 && (
        <div
          className={`max-w-[85%] rounded-2xl px-3 py-2 text-sm leading-relaxed break-words whitespace-pre-wrap shadow-sm ${
            own
              ? "rounded-br-md bg-emerald-500 text-white dark:bg-amber-500 dark:text-slate-950"
              : "rounded-bl-md bg-white text-slate-800 ring-1 ring-slate-200 dark:bg-slate-800 dark:text-slate-100 dark:ring-slate-700"
          }`}
        >
          {parts.map((part, index) =>
            part.kind === "text" ? part.text : <Emoticon key={index} entry={part} />,
          )}
        </div>
      )}
      {(timeLabel || receipt) && (
        <span className="flex gap-1.5 px-1 text-[11px] text-slate-400 dark:text-slate-500">
          {timeLabel && <time>{timeLabel}</time>}
          {receipt && (
            <span className={receipt === "read" ? "text-emerald-600 dark:text-emerald-400" : undefined}>
              {receiptLabels[receipt]}
            </span>
          )}
        </span>
      )}
    </div>
  );
}
