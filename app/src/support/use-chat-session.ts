import { useCallback, useEffect, useLayoutEffect, useRef, useState } from "react";
import { useCustomer } from "../account";
import { useCurrentPath } from "../core/frame/use-app-router";
import { useLocale } from "../core/i18n";
import { useRpc, useRpcContext, useRpcUtils } from "../core/rpc";
import type { ChatMessage, ChatSessionAnswer, ChatStatus } from "../core/rpc/procedures";
import {
  chatLocale,
  chatStatus,
  highestMessageId,
  isChatSessionNotFound,
  pollInterval,
  unreadCount,
} from "./chat-rules";
import type { EnsureChatSession } from "./chat-session-retry";
import { readSeenId, readStoredChatSessionId, storeSeenId, storeChatSessionId } from "./support-storage";
import { readRememberedEmail } from "../shared/customer-email";
import { UnreadCounter } from "../shared/unread-counter";

export interface ChatSession {
  sessionId: string | null;
  /** The session id as of now, also between renders. */
  currentSessionId(): string | null;
  status: ChatStatus;
  /** The service's list, as of the last answer. */
  messages: readonly ChatMessage[];
  agentReadUntilId: number | null;
  /** Changes with every answer that replaced the list. */
  answeredAt: number;
  ensureChatSession: EnsureChatSession;
  /** Polls at once; failures are left to the next poll. */
  refreshPoll(sessionId?: string): Promise<void>;
}

const NO_MESSAGES: readonly ChatMessage[] = [];

/**
 * The buyer's chat session: created on demand, kept in storage, polled (fast
 * while the panel is open), announced with the account e-mail, and counted
 * for unread replies.
 */
export function useChatSession(panelOpen: boolean): ChatSession {
  const { client } = useRpcContext();
  const rpc = useRpc();
  const utils = useRpcUtils();
  const { locale } = useLocale();
  const path = useCurrentPath();
  const { token, account } = useCustomer();
  const accountEmail = account?.email || null;

  const [sessionId, setSessionId] = useState(readStoredChatSessionId);
  const sessionIdRef = useRef(sessionId);
  const [seenId, setSeenId] = useState(readSeenId);
  const [agentReadUntilId, setAgentReadUntilId] = useState<number | null>(null);

  // What a session request sends, as of the latest render.
  const context = useRef({ locale, path, token, accountEmail });
  useLayoutEffect(() => {
    context.current = { locale, path, token, accountEmail };
  });

  const adopt = useCallback(
    (answer: ChatSessionAnswer) => {
      utils.customerService.poll.setData({ sessionId: answer.sessionId, sinceId: 0 }, (previous) => ({
        ...previous,
        messages: answer.messages,
        status: answer.status,
      }));
      sessionIdRef.current = answer.sessionId;
      storeChatSessionId(answer.sessionId);
      setSessionId(answer.sessionId);
    },
    [utils],
  );

  const forget = useCallback(() => {
    sessionIdRef.current = null;
    storeChatSessionId(null);
    setSessionId(null);
  }, []);

  // The session and e-mail last announced, so that each pair is announced once.
  const announced = useRef<string | null>(null);
  // Requests that may reuse the stored session share one call, so that two never create two sessions.
  const pendingChatSession = useRef<Promise<string | null> | null>(null);

  const ensureChatSession = useCallback<EnsureChatSession>(
    (force = false) => {
      if (!force && pendingChatSession.current) return pendingChatSession.current;
      const { locale, path, token, accountEmail } = context.current;
      const email = accountEmail ?? readRememberedEmail();
      const current = force ? null : sessionIdRef.current;
      const request = client
        .mutation("customerService.ensureSession", {
          ...(current ? { sessionId: current } : {}),
          ...(email ? { email } : {}),
          locale: chatLocale(locale),
          pageContext: { path },
          ...(accountEmail && token ? { sessionToken: token } : {}),
        })
        .then(
          (answer) => {
            adopt(answer);
            if (accountEmail) announced.current = `${answer.sessionId}\n${accountEmail}`;
            return answer.sessionId;
          },
          () => null,
        )
        .finally(() => {
          if (pendingChatSession.current === request) pendingChatSession.current = null;
        });
      if (!force) pendingChatSession.current = request;
      return request;
    },
    [client, adopt],
  );

  // A logged-in customer's session is tied to their account.
  useEffect(() => {
    if (!accountEmail || !sessionId) return;
    const pair = `${sessionId}\n${accountEmail}`;
    if (announced.current === pair) return;
    announced.current = pair;
    client
      .mutation("customerService.ensureSession", {
        sessionId,
        email: accountEmail,
        locale: chatLocale(context.current.locale),
        ...(token ? { sessionToken: token } : {}),
      })
      .then(
        (answer) => {
          if (answer.sessionId === sessionId) return;
          announced.current = `${answer.sessionId}\n${accountEmail}`;
          adopt(answer);
        },
        () => {},
      );
  }, [accountEmail, sessionId, token, client, adopt]);

  const poll = rpc.customerService.poll.useQuery(
    { sessionId: sessionId ?? "", sinceId: 0 },
    {
      enabled: (query) =>
        sessionId !== null && pollInterval(panelOpen, chatStatus(query.state.data?.status)) !== null,
      refetchInterval: (query) => pollInterval(panelOpen, chatStatus(query.state.data?.status)) ?? false,
      refetchIntervalInBackground: true,
      refetchOnWindowFocus: panelOpen ? "always" : false,
      // The next poll is the retry.
      retry: false,
    },
  );

  const messages = (sessionId !== null && poll.data?.messages) || NO_MESSAGES;
  const status = chatStatus(sessionId !== null ? poll.data?.status : undefined);
  const answeredAt = poll.dataUpdatedAt;

  useEffect(() => {
    const until = poll.data?.agentReadUntilId;
    if (typeof until === "number") setAgentReadUntilId(until);
  }, [poll.data, answeredAt]);

  useEffect(() => {
    if (poll.error && isChatSessionNotFound(poll.error)) forget();
  }, [poll.error, forget]);

  // What the open panel shows counts as seen.
  useEffect(() => {
    if (!panelOpen) return;
    const highest = highestMessageId(messages);
    if (highest > seenId) {
      storeSeenId(highest);
      setSeenId(highest);
    }
  }, [panelOpen, messages, answeredAt, seenId]);

  const unread = unreadCount(messages, seenId);
  useEffect(() => {
    UnreadCounter.set(unread);
  }, [unread]);
  useEffect(() => () => UnreadCounter.set(0), []);

  const refreshPoll = useCallback(
    async (id?: string) => {
      const target = id ?? sessionIdRef.current;
      if (!target) return;
      try {
        await utils.customerService.poll.fetch(
          { sessionId: target, sinceId: 0 },
          { staleTime: 0, retry: false },
        );
      } catch {
        // Left to the next poll.
      }
    },
    [utils],
  );

  const currentSessionId = useCallback(() => sessionIdRef.current, []);

  return {
    sessionId,
    currentSessionId,
    status,
    messages,
    agentReadUntilId,
    answeredAt,
    ensureChatSession,
    refreshPoll,
  };
}
