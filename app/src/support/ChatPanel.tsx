import {
  useEffect,
  useLayoutEffect,
  useMemo,
  useRef,
  useState,
  type ClipboardEvent,
  type CSSProperties,
  type DragEvent,
  type KeyboardEvent,
  type RefObject,
} from "react";
import { ChevronIcon, ImageIcon, PersonIcon, SendIcon, SmileIcon, Spinner } from "../app/components/icons";
import { useLocale, useTexts } from "../core/i18n";
import { useRpc } from "../core/rpc";
import type { ChatMessage, ChatStatus, SupportFaq } from "../core/rpc/procedures";
import { serviceUrl } from "../core/service-addresses";
import {
  chatLocale,
  draftLength,
  FAQ_FRESH_MS,
  firstImage,
  MESSAGE_MAX_CHARS,
  offeredFaqs,
  readReceipt,
} from "./chat-rules";
import { EmojiPicker } from "./EmojiPicker";
import { MessageBubble } from "./MessageBubble";
import { announceSupportActivity, rectOf } from "./support-events";
import { insertAtCaret } from "./text-insert";
import { messageTimeLabel } from "./time-label";
import type { ChatConversation } from "./use-chat-conversation";
import type { ChatSession } from "./use-chat-session";
import { VerificationBox } from "./VerificationBox";

const STATUS_TEXT: Record<ChatStatus, string> = {
  ai: "statusAi",
  waiting_human: "statusWaiting",
  human: "statusHuman",
  closed: "statusClosed",
};

const STATUS_DOT: Record<ChatStatus, string> = {
  ai: "bg-white/70",
  waiting_human: "bg-[#f0b15e]",
  human: "bg-[#7ce0a8]",
  closed: "bg-white/70",
};

interface ChatPanelProps {
  closing: boolean;
  session: ChatSession;
  conversation: ChatConversation;
  onMinimize: () => void;
  panelRef: RefObject<HTMLDivElement | null>;
}

/** The open chat: header with status, the conversation, and the input with its helpers. */
export function ChatPanel({ closing, session, conversation, onMinimize, panelRef }: ChatPanelProps) {
  const t = useTexts("support");
  const { locale } = useLocale();
  const [preview, setPreview] = useState<string | null>(null);
  const faqs = useRpc().customerService.listFaqs.useQuery(
    { locale: chatLocale(locale) },
    { enabled: !closing, staleTime: FAQ_FRESH_MS },
  );

  const announceTyping = (text: string) =>
    announceSupportActivity({ phase: "typing", text, rect: rectOf(panelRef.current) });

  return (
    <div
      ref={panelRef}
      role="dialog"
      aria-label={t("title")}
      data-closing={closing || undefined}
      style={{ bottom: "calc(var(--safe-bottom, 0px) + 1.5rem)" }}
      className="support-panel fixed right-3 left-3 z-[60] flex h-[520px] max-h-[calc(100vh-2rem)] flex-col overflow-hidden rounded-2xl border border-slate-200 bg-slate-50 text-slate-900 shadow-2xl sm:right-6 sm:left-auto sm:max-h-[calc(100vh-3rem)] sm:w-[360px] dark:border-slate-700 dark:bg-slate-950 dark:text-slate-100"
    >
      <header className="flex shrink-0 items-center gap-3 bg-gradient-to-r from-blue-600 to-indigo-600 px-4 py-3 text-white dark:from-blue-800 dark:to-indigo-900">
        <div className="min-w-0 flex-1">
          <h2 className="text-sm font-semibold">{t("title")}</h2>
          <p className="flex items-center gap-1.5 text-xs text-white/85">
            <span aria-hidden="true" className={`size-2 rounded-full ${STATUS_DOT[session.status]}`} />
            {t(STATUS_TEXT[session.status])}
          </p>
        </div>
        <button
          type="button"
          onClick={onMinimize}
          aria-label={t("minimizeAria")}
          className="rounded-full p-1.5 hover:bg-white/15"
        >
          <ChevronIcon size={20} strokeWidth={1.8} />
        </button>
      </header>

      <MessageList
        session={session}
        conversation={conversation}
        faqs={faqs.data ?? []}
        onPreview={setPreview}
        onTapFaq={(faq) => {
          conversation.tapFaq(faq);
          announceTyping(faq.answer);
        }}
      />

      <footer className="shrink-0 border-t border-slate-200 bg-white pt-2 dark:border-slate-800 dark:bg-slate-900">
        {conversation.verificationShown && (
          <VerificationBox
            onClose={conversation.hideVerification}
            requestEmailCode={conversation.requestEmailCode}
            verify={conversation.verify}
            onVerified={conversation.verified}
          />
        )}
        {session.status !== "human" && session.status !== "waiting_human" && (
          <div className="px-3 pb-2">
            <button
              type="button"
              onClick={() => void conversation.requestHuman()}
              disabled={conversation.handingOver}
              className="inline-flex items-center gap-1 rounded-full border border-slate-200 px-2.5 py-1 text-xs text-slate-600 hover:bg-slate-100 disabled:opacity-60 dark:border-slate-700 dark:text-slate-300 dark:hover:bg-slate-800"
            >
              <PersonIcon size={14} strokeWidth={1.8} />
              {t("toHuman")}
            </button>
          </div>
        )}
        {conversation.pendingImage && (
          <div className="flex items-end gap-2 px-3 pb-2">
            <button
              type="button"
              aria-label={t("imagePreviewAria")}
              onClick={() => setPreview(conversation.pendingImage)}
              className="overflow-hidden rounded-lg ring-1 ring-slate-200 dark:ring-slate-700"
            >
              <img
                src={serviceUrl(conversation.pendingImage)}
                alt={t("imageAlt")}
                className="size-16 object-cover"
              />
            </button>
            <button
              type="button"
              onClick={conversation.removePendingImage}
              className="text-xs text-slate-500 hover:text-rose-600 dark:text-slate-400"
            >
              {t("imageRemove")}
            </button>
          </div>
        )}
        {conversation.uploading && (
          <p className="flex items-center gap-2 px-3 pb-2 text-xs text-slate-500 dark:text-slate-400">
            <Spinner className="size-3" />
            {t("imageUploading")}
          </p>
        )}
        <Composer conversation={conversation} onTyping={announceTyping} />
      </footer>

      {preview && (
        <button
          type="button"
          aria-label={t("imageClose")}
          onClick={() => setPreview(null)}
          className="fixed inset-0 z-[70] flex items-center justify-center bg-black/90 p-4"
        >
          <img
            src={serviceUrl(preview)}
            alt={t("imageAlt")}
            className="max-h-full max-w-full object-contain"
          />
        </button>
      )}
    </div>
  );
}

function MessageList({
  session,
  conversation,
  faqs,
  onPreview,
  onTapFaq,
}: {
  session: ChatSession;
  conversation: ChatConversation;
  faqs: readonly SupportFaq[];
  onPreview: (url: string) => void;
  onTapFaq: (faq: SupportFaq) => void;
}) {
  const t = useTexts("support");
  const { locale } = useLocale();
  const body = useRef<HTMLDivElement>(null);
  const { messages, status, agentReadUntilId } = session;
  const { faqMessages, sentLocally, streamedText, typing, streaming } = conversation;

  const receipt = useMemo(
    () => readReceipt(messages, status, agentReadUntilId),
    [messages, status, agentReadUntilId],
  );
  const offered = offeredFaqs(faqs, conversation.tappedFaqs, status, messages.length);

  useEffect(() => {
    const element = body.current;
    if (typeof element?.scrollTo !== "function") return;
    element.scrollTo({ top: element.scrollHeight, behavior: streaming ? "instant" : "smooth" });
  }, [messages, streamedText, faqMessages, sentLocally, streaming]);

  const empty =
    faqMessages.length === 0 && messages.length === 0 && sentLocally.length === 0 && !typing && !streamedText;

  const bubble = (message: ChatMessage, timeLabel = messageTimeLabel(message.createdAt, locale)) => (
    <MessageBubble
      key={message.id}
      role={message.role}
      content={message.content}
      imageUrl={message.imageUrl}
      agentName={message.agentName}
      timeLabel={timeLabel}
      agentFallback={t("statusHuman")}
      imageAlt={t("imageAlt")}
      onPreview={onPreview}
      receipt={receipt?.messageId === message.id ? receipt.receipt : null}
      receiptLabels={{ read: t("read"), delivered: t("delivered") }}
    />
  );

  return (
    <div ref={body} className="flex min-h-0 flex-1 flex-col gap-3 overflow-y-auto px-3 py-4">
      {empty && (
        <p className="my-auto text-center text-sm text-slate-500 dark:text-slate-400">{t("empty")}</p>
      )}
      {faqMessages.map((message) => bubble(message))}
      {messages.map((message) => bubble(message))}
      {sentLocally.map((message) => bubble(message))}
      {streamedText && bubble({ id: 0, role: "assistant", content: streamedText, createdAt: "" }, "")}
      {typing && (
        <div
          role="status"
          className="flex w-fit gap-1 rounded-2xl rounded-bl-md bg-white px-3 py-3 ring-1 ring-slate-200 dark:bg-slate-800 dark:ring-slate-700"
        >
          {[0, 1, 2].map((dot) => (
            <span
              key={dot}
              className="support-typing-dot size-1.5 rounded-full bg-slate-400"
              style={{ animationDelay: `${dot * 0.15}s` }}
            />
          ))}
        </div>
      )}
      {offered.length > 0 && (
        <div className="flex flex-col gap-1.5">
          <p className="text-xs text-slate-500 dark:text-slate-400">
            {conversation.tappedFaqs.size > 0 ? t("faqMore") : t("faqHeading")}
          </p>
          {offered.map((faq, index) => (
            <button
              key={faq.id}
              type="button"
              onClick={() => onTapFaq(faq)}
              style={{ "--faq-index": index } as CSSProperties}
              className="support-faq-item flex items-center justify-between gap-2 rounded-xl bg-white px-3 py-2 text-left text-sm text-slate-700 ring-1 ring-slate-200 hover:bg-blue-50 dark:bg-slate-800 dark:text-slate-200 dark:ring-slate-700 dark:hover:bg-slate-700"
            >
              <span>{faq.question}</span>
              <ChevronIcon direction="right" strokeWidth={1.8} className="shrink-0 text-slate-400" />
            </button>
          ))}
        </div>
      )}
    </div>
  );
}

function Composer({
  conversation,
  onTyping,
}: {
  conversation: ChatConversation;
  onTyping: (text: string) => void;
}) {
  const t = useTexts("support");
  const { locale } = useLocale();
  const input = useRef<HTMLTextAreaElement>(null);
  const picker = useRef<HTMLDivElement>(null);
  const emojiButton = useRef<HTMLButtonElement>(null);
  const [pickerOpen, setPickerOpen] = useState(false);
  // Where the caret goes once an inserted code has been rendered.
  const caretAfterRender = useRef<number | null>(null);
  const { draft, setDraft } = conversation;

  useLayoutEffect(() => {
    const element = input.current;
    if (!element) return;
    element.style.height = "auto";
    element.style.height = `${element.scrollHeight}px`;
    if (caretAfterRender.current !== null) {
      element.focus();
      element.setSelectionRange(caretAfterRender.current, caretAfterRender.current);
      caretAfterRender.current = null;
    }
  }, [draft]);

  useEffect(() => {
    if (!pickerOpen) return;
    const closeOutside = (event: PointerEvent) => {
      const target = event.target as Node;
      if (picker.current?.contains(target) || emojiButton.current?.contains(target)) return;
      setPickerOpen(false);
    };
    document.addEventListener("pointerdown", closeOutside);
    return () => document.removeEventListener("pointerdown", closeOutside);
  }, [pickerOpen]);

  const change = (text: string) => {
    setDraft(text);
    onTyping(text);
  };

  const submit = () => {
    if (conversation.submit()) setPickerOpen(false);
  };

  const insertCode = (code: string) => {
    const element = input.current;
    const next = insertAtCaret(
      draft,
      element?.selectionStart ?? null,
      element?.selectionEnd ?? null,
      `[${code}]`,
    );
    caretAfterRender.current = next.caret;
    change(next.value);
  };

  const keyDown = (event: KeyboardEvent<HTMLTextAreaElement>) => {
    if (event.key === "Escape" && pickerOpen) {
      event.preventDefault();
      setPickerOpen(false);
    } else if (event.key === "Enter" && !event.shiftKey && !event.nativeEvent.isComposing) {
      event.preventDefault();
      submit();
    }
  };

  const paste = (event: ClipboardEvent<HTMLTextAreaElement>) => {
    const item = Array.from(event.clipboardData?.items ?? []).find((candidate) =>
      candidate.type.startsWith("image/"),
    );
    const file = item?.getAsFile();
    if (!file) return;
    event.preventDefault();
    void conversation.attachImage(file);
  };

  const [dropping, setDropping] = useState(false);
  const filePicker = useRef<HTMLInputElement>(null);
  const attach = (files: FileList | null | undefined) => {
    const file = firstImage(files);
    if (file) void conversation.attachImage(file);
  };
  const carriesFiles = (event: DragEvent) => Array.from(event.dataTransfer.types).includes("Files");

  const length = draftLength(draft);
  const canSend =
    (draft.trim() !== "" || conversation.pendingImage !== null) &&
    !length.tooLong &&
    !conversation.sending &&
    !conversation.uploading;

  return (
    <div
      className={`relative px-3 pb-3 ${dropping ? "rounded-xl outline-2 outline-blue-500 outline-dashed" : ""}`}
      onDragOver={(event) => {
        if (!carriesFiles(event)) return;
        event.preventDefault();
        setDropping(true);
      }}
      onDragLeave={() => setDropping(false)}
      onDrop={(event) => {
        if (!carriesFiles(event)) return;
        event.preventDefault();
        setDropping(false);
        attach(event.dataTransfer.files);
      }}
    >
      {dropping && (
        <div className="pb-1 text-center text-xs text-blue-700 dark:text-blue-300">{t("dropImage")}</div>
      )}
      {length.counter && (
        <div
          id="chat-draft-length"
          role={length.tooLong ? "alert" : undefined}
          className={`pb-1 text-right text-xs ${length.tooLong ? "text-red-700 dark:text-red-300" : "text-slate-600 dark:text-slate-300"}`}
        >
          {length.tooLong
            ? t("messageTooLong", { max: MESSAGE_MAX_CHARS })
            : t("messageCounter", { count: length.count, max: MESSAGE_MAX_CHARS })}
        </div>
      )}
      <div className="relative flex items-end gap-1.5">
        {pickerOpen && <EmojiPicker ref={picker} locale={locale} onPick={insertCode} />}
        <textarea
          ref={input}
          rows={1}
          value={draft}
          onChange={(event) => change(event.target.value)}
          onKeyDown={keyDown}
          onPaste={paste}
          aria-label={t("placeholder")}
          aria-invalid={length.tooLong || undefined}
          aria-describedby={length.counter ? "chat-draft-length" : undefined}
          placeholder={t("placeholder")}
          className="max-h-28 min-h-9 flex-1 resize-none overflow-y-auto rounded-xl border border-slate-200 bg-slate-50 px-3 py-2 text-sm leading-5 text-slate-900 outline-none placeholder:text-slate-400 focus:border-blue-400 dark:border-slate-700 dark:bg-slate-950 dark:text-slate-100 dark:focus:border-blue-500"
        />
        <input
          ref={filePicker}
          type="file"
          accept="image/*"
          hidden
          onChange={(event) => {
            attach(event.target.files);
            event.target.value = "";
          }}
        />
        <button
          type="button"
          aria-label={t("attachAria")}
          title={t("attachAria")}
          onClick={() => filePicker.current?.click()}
          className="flex size-9 shrink-0 items-center justify-center rounded-full text-slate-600 hover:bg-slate-100 dark:text-slate-300 dark:hover:bg-slate-800"
        >
          <ImageIcon size={20} strokeWidth={1.8} />
        </button>
        <button
          ref={emojiButton}
          type="button"
          aria-label={t("emojiAria")}
          aria-expanded={pickerOpen}
          onClick={() => setPickerOpen((open) => !open)}
          className="flex size-9 shrink-0 items-center justify-center rounded-full text-slate-500 hover:bg-slate-100 dark:text-slate-400 dark:hover:bg-slate-800"
        >
          <SmileIcon size={20} strokeWidth={1.8} />
        </button>
        <button
          type="button"
          aria-label={t("sendAria")}
          onClick={submit}
          disabled={!canSend}
          className="flex size-9 shrink-0 items-center justify-center rounded-full bg-blue-600 text-white hover:bg-blue-700 disabled:opacity-40 dark:bg-blue-600"
        >
          <SendIcon size={18} strokeWidth={1.8} />
        </button>
      </div>
    </div>
  );
}
