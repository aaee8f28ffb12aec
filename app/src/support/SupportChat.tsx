import { useCallback, useEffect, useLayoutEffect, useRef, useState } from "react";
import { ChatIcon } from "../app/components/icons";
import { useCurrentPath } from "../core/frame/use-app-router";
import { useTexts } from "../core/i18n";
import { useRuntimeEnvironment } from "../core/use-runtime-environment";
import { badgeText, PANEL_EXIT_MS } from "./chat-rules";
import { ChatPanel } from "./ChatPanel";
import { announceSupportActivity, OPEN_SUPPORT_EVENT, rectOf, TOGGLE_SUPPORT_EVENT } from "./support-events";
import { useChatConversation } from "./use-chat-conversation";
import { useChatSession } from "./use-chat-session";
import { useUnreadCount } from "../shared/unread-counter";
import "./support-chat.css";

type PanelState = "closed" | "open" | "closing";

/** The floating support chat of every storefront page: a round button that opens the chat panel. */
export function SupportChat() {
  const t = useTexts("support");
  const path = useCurrentPath();
  const { isMobileApp } = useRuntimeEnvironment();
  const [panel, setPanel] = useState<PanelState>("closed");
  const panelState = useRef(panel);
  const panelRef = useRef<HTMLDivElement>(null);
  const closeTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);

  const session = useChatSession(panel === "open");
  const conversation = useChatConversation(session);
  const unread = useUnreadCount();
  const { ensureChatSession } = session;

  const show = useCallback((state: PanelState) => {
    panelState.current = state;
    setPanel(state);
  }, []);

  const open = useCallback(() => {
    if (panelState.current === "open") return;
    clearTimeout(closeTimer.current);
    show("open");
    void ensureChatSession();
  }, [ensureChatSession, show]);

  const close = useCallback(() => {
    if (panelState.current !== "open") return;
    announceSupportActivity({ phase: "close", rect: rectOf(panelRef.current) });
    show("closing");
    closeTimer.current = setTimeout(() => show("closed"), PANEL_EXIT_MS);
  }, [show]);

  useLayoutEffect(() => {
    if (panel === "open") announceSupportActivity({ phase: "open", rect: rectOf(panelRef.current) });
  }, [panel]);

  useEffect(() => {
    const toggle = () => (panelState.current === "open" ? close() : open());
    window.addEventListener(TOGGLE_SUPPORT_EVENT, toggle);
    window.addEventListener(OPEN_SUPPORT_EVENT, open);
    return () => {
      window.removeEventListener(TOGGLE_SUPPORT_EVENT, toggle);
      window.removeEventListener(OPEN_SUPPORT_EVENT, open);
    };
  }, [open, close]);

  useEffect(() => () => clearTimeout(closeTimer.current), []);

  if (path.includes("/admin")) return null;

  const badge = badgeText(unread);
  return (
    <>
      {panel === "closed" && !isMobileApp && (
        <button
          type="button"
          onClick={open}
          aria-label={t("openAria")}
          className="support-chat-button fixed right-4 z-[60] flex size-14 items-center justify-center rounded-full bg-gradient-to-br from-blue-600 to-indigo-600 text-white shadow-lg transition-transform hover:scale-105 active:scale-95 sm:right-6 dark:from-blue-500 dark:to-indigo-700"
        >
          <ChatIcon size={26} strokeWidth={1.8} />
          {badge && (
            <span
              role="status"
              aria-label={t("unreadAria", { count: unread })}
              className="absolute -top-1 -right-1 flex h-5 min-w-5 items-center justify-center rounded-full bg-rose-500 px-1 text-[11px] font-semibold text-white ring-2 ring-white dark:ring-slate-950"
            >
              {badge}
            </span>
          )}
        </button>
      )}
      {panel !== "closed" && (
        <ChatPanel
          closing={panel === "closing"}
          session={session}
          conversation={conversation}
          onMinimize={close}
          panelRef={panelRef}
        />
      )}
    </>
  );
}
