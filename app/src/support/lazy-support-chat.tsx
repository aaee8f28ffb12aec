import { lazy, Suspense, useCallback, useEffect, useState } from "react";
import { OPEN_SUPPORT_EVENT, TOGGLE_SUPPORT_EVENT } from "./support-events";

const Chat = lazy(() => import("./SupportChat").then((module) => ({ default: module.SupportChat })));

/**
 * The support chat, loaded once the first screen is up and the browser idles,
 * or at once when someone asks for it; a request made before it has loaded is
 * passed on to it when it has.
 */
export function SupportChat() {
  const [wanted, setWanted] = useState(false);
  const [asked, setAsked] = useState<string | null>(null);
  const passedOn = useCallback(() => setAsked(null), []);

  useEffect(() => {
    if (wanted) return;
    const ask = (event: Event) => {
      setAsked(event.type);
      setWanted(true);
    };
    const events = [OPEN_SUPPORT_EVENT, TOGGLE_SUPPORT_EVENT];
    for (const type of events) window.addEventListener(type, ask);
    const idle =
      "requestIdleCallback" in window
        ? requestIdleCallback(() => setWanted(true), { timeout: 4000 })
        : setTimeout(() => setWanted(true), 2000);
    return () => {
      for (const type of events) window.removeEventListener(type, ask);
      if ("cancelIdleCallback" in window) cancelIdleCallback(idle as number);
      clearTimeout(idle as ReturnType<typeof setTimeout>);
    };
  }, [wanted]);

  if (!wanted) return null;
  return (
    <Suspense fallback={null}>
      <Chat />
      {asked && <PassOn type={asked} done={passedOn} />}
    </Suspense>
  );
}

// Rendered after the chat, so its effect runs once the chat listens.
function PassOn({ type, done }: { type: string; done: () => void }) {
  useEffect(() => {
    window.dispatchEvent(new Event(type));
    done();
  }, [type, done]);
  return null;
}
