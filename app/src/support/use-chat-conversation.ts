import { useCallback, useEffect, useRef, useState } from "react";
import { toast } from "../core/frame/toasts";
import { useLocale, useTexts } from "../core/i18n";
import { useRpcContext } from "../core/rpc";
import type { ChatMessage, SupportFaq } from "../core/rpc/procedures";
import { ASSISTANT_HANDOFF_REASON, chatLocale, draftLength, faqExchange, imageProblem } from "./chat-rules";
import { uploadChatImage } from "./image-upload";
import { streamReply } from "./reply-stream";
import { withChatSession } from "./chat-session-retry";
import type { ChatSession } from "./use-chat-session";

export type VerificationInput = { orderId: string } | { code: string };

export interface ChatConversation {
  draft: string;
  setDraft(text: string): void;
  pendingImage: string | null;
  removePendingImage(): void;
  sending: boolean;
  uploading: boolean;
  handingOver: boolean;
  /** The assistant's reply so far while it streams, and after until the next poll answer. */
  streamedText: string | null;
  streaming: boolean;
  /** Waiting for the first piece of the reply. */
  typing: boolean;
  /** Messages the service has not yet listed: the buyer's just-sent ones. */
  sentLocally: readonly ChatMessage[];
  /** Tapped questions and their answers. */
  faqMessages: readonly ChatMessage[];
  tappedFaqs: ReadonlySet<number>;
  verificationShown: boolean;
  hideVerification(): void;
  /** Sends the draft and the pending image; false when there was nothing to send or sending is not possible now. */
  submit(): boolean;
  requestHuman(): Promise<void>;
  attachImage(file: File): Promise<void>;
  tapFaq(faq: SupportFaq): void;
  /** The e-mail the code went to; throws when the code could not be sent. */
  requestEmailCode(): Promise<string | null>;
  /** Throws when neither matches. */
  verify(input: VerificationInput): Promise<void>;
  /** After a successful check: hide the box, refresh and ask the assistant for the details. */
  verified(): void;
}

/** What the buyer does in the chat: sending, the streamed reply, handover, images, questions, verification. */
export function useChatConversation(session: ChatSession): ChatConversation {
  const { client } = useRpcContext();
  const { locale } = useLocale();
  const t = useTexts("support");
  const { currentSessionId, ensureChatSession, refreshPoll, answeredAt } = session;

  const [draft, setDraft] = useState("");
  const [pendingImage, setPendingImage] = useState<string | null>(null);
  const [sending, setSending] = useState(false);
  const [uploading, setUploading] = useState(false);
  const [handingOver, setHandingOver] = useState(false);
  const [streamedText, setStreamedText] = useState<string | null>(null);
  const [streaming, setStreaming] = useState(false);
  const [typing, setTyping] = useState(false);
  const [sentLocally, setSentLocally] = useState<readonly ChatMessage[]>([]);
  const [faqMessages, setFaqMessages] = useState<readonly ChatMessage[]>([]);
  const [tappedFaqs, setTappedFaqs] = useState<ReadonlySet<number>>(new Set());
  const [verificationShown, setVerificationShown] = useState(false);

  // Flags read inside running actions, where state would be stale.
  const busy = useRef({ sending: false, uploading: false, handingOver: false, streaming: false });

  // Each poll answer holds what was sent, and the streamed reply once it has ended.
  useEffect(() => {
    setSentLocally([]);
    if (!busy.current.streaming) setStreamedText(null);
  }, [answeredAt]);

  const streamAssistantReply = useCallback(
    async (sessionId: string) => {
      busy.current.streaming = true;
      setStreaming(true);
      setStreamedText(null);
      setTyping(true);
      const outcome = await streamReply({ sessionId, locale: chatLocale(locale) }, (text) => {
        setTyping(false);
        setStreamedText(text);
      });
      busy.current.streaming = false;
      setStreaming(false);
      setTyping(false);
      if (outcome.needVerify) setVerificationShown(true);
      if (outcome.handoff) {
        await client
          .mutation("customerService.handoff", { sessionId, reason: ASSISTANT_HANDOFF_REASON })
          .catch(() => {});
      }
      await refreshPoll(sessionId);
    },
    [client, locale, refreshPoll],
  );

  const send = useCallback(
    async (content: string, imageUrl: string | null) => {
      busy.current.sending = true;
      setSending(true);
      try {
        const sessionId = currentSessionId() ?? (await ensureChatSession());
        if (!sessionId) return;
        const local: ChatMessage = {
          id: Date.now(),
          role: "user",
          content,
          createdAt: new Date().toISOString(),
          ...(imageUrl ? { imageUrl } : {}),
        };
        setSentLocally((list) => [...list, local]);
        const sent = await withChatSession(sessionId, ensureChatSession, (id) =>
          client.mutation("customerService.sendMessage", {
            sessionId: id,
            content,
            ...(imageUrl ? { imageUrl } : {}),
          }),
        );
        if (!sent) return;
        void refreshPoll(sent.sessionId);
        // Replies stream only while the assistant has the conversation.
        if (sent.result.status === "ai") await streamAssistantReply(sent.sessionId);
      } finally {
        busy.current.sending = false;
        setSending(false);
      }
    },
    [client, currentSessionId, ensureChatSession, refreshPoll, streamAssistantReply],
  );

  const submit = useCallback(() => {
    const content = draft.trim();
    if ((!content && !pendingImage) || busy.current.sending || busy.current.uploading) return false;
    // Kept in the composer, which says why it cannot go.
    if (draftLength(content).tooLong) return false;
    const image = pendingImage;
    setDraft("");
    setPendingImage(null);
    void send(content, image);
    return true;
  }, [draft, pendingImage, send]);

  const requestHuman = useCallback(async () => {
    if (busy.current.handingOver) return;
    busy.current.handingOver = true;
    setHandingOver(true);
    try {
      const done = await withChatSession(currentSessionId(), ensureChatSession, (sessionId) =>
        client.mutation("customerService.handoff", { sessionId }),
      );
      await refreshPoll(done?.sessionId);
    } finally {
      busy.current.handingOver = false;
      setHandingOver(false);
    }
  }, [client, currentSessionId, ensureChatSession, refreshPoll]);

  const attachImage = useCallback(
    async (file: File) => {
      const problem = imageProblem(file);
      if (problem) {
        toast.error(t(problem));
        return;
      }
      if (busy.current.uploading) return;
      busy.current.uploading = true;
      setUploading(true);
      try {
        const sessionId = currentSessionId() ?? (await ensureChatSession());
        if (!sessionId) return;
        const url = await uploadChatImage(sessionId, file);
        if (url) setPendingImage(url);
        else toast.error(t("imageFailed"));
      } finally {
        busy.current.uploading = false;
        setUploading(false);
      }
    },
    [currentSessionId, ensureChatSession, t],
  );

  const tapFaq = useCallback((faq: SupportFaq) => {
    setFaqMessages((list) => [...list, ...faqExchange(faq, list.length, new Date())]);
    setTappedFaqs((tapped) => new Set(tapped).add(faq.id));
  }, []);

  const requestEmailCode = useCallback(async () => {
    const sessionId = currentSessionId() ?? (await ensureChatSession());
    if (!sessionId) throw new Error("no session");
    const answer = await client.mutation("customerService.requestEmailCode", { sessionId });
    return answer?.email || null;
  }, [client, currentSessionId, ensureChatSession]);

  const verify = useCallback(
    async (input: VerificationInput) => {
      const sessionId = currentSessionId() ?? (await ensureChatSession());
      if (!sessionId) throw new Error("no session");
      await client.mutation("customerService.verifyEmail", { sessionId, ...input });
    },
    [client, currentSessionId, ensureChatSession],
  );

  const verified = useCallback(() => {
    setVerificationShown(false);
    void refreshPoll();
    if (!busy.current.sending && !busy.current.uploading) void send(t("verifyAutoAsk"), null);
  }, [refreshPoll, send, t]);

  return {
    draft,
    setDraft,
    pendingImage,
    removePendingImage: useCallback(() => setPendingImage(null), []),
    sending,
    uploading,
    handingOver,
    streamedText,
    streaming,
    typing,
    sentLocally,
    faqMessages,
    tappedFaqs,
    verificationShown,
    hideVerification: useCallback(() => setVerificationShown(false), []),
    submit,
    requestHuman,
    attachImage,
    tapFaq,
    requestEmailCode,
    verify,
    verified,
  };
}
