import { createContext, useContext, useSyncExternalStore, type ReactNode } from "react";
import { isLoggedIn, type AdminSession, type AdminSessionState } from "./session-store";

const SessionContext = createContext<AdminSession | null>(null);

export function AdminSessionProvider({ session, children }: { session: AdminSession; children?: ReactNode }) {
  return <SessionContext.Provider value={session}>{children}</SessionContext.Provider>;
}

export function useAdminSession(): AdminSession & AdminSessionState & { isLoggedIn: boolean } {
  const session = useContext(SessionContext);
  if (!session) throw new Error("useAdminSession 必须在 AdminSessionProvider 内使用");
  const state = useSyncExternalStore(session.state.subscribe, session.state.get, session.state.get);
  return { ...session, ...state, isLoggedIn: isLoggedIn(state) };
}
