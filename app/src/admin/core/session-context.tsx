import { createContext, useContext, useSyncExternalStore, type ReactNode } from "react";
import { createRpcHooks, type RpcHooks } from "../../core/rpc";
import type { AdminProcedures } from "./procedures";
import { isLoggedIn, type AdminSession, type AdminSessionState } from "./session-store";

const SessionContext = createContext<AdminSession | null>(null);

export function AdminSessionProvider({ session, children }: { session: AdminSession; children?: ReactNode }) {
  return <SessionContext.Provider value={session}>{children}</SessionContext.Provider>;
}

function useSessionContext(): AdminSession {
  const session = useContext(SessionContext);
  if (!session) throw new Error("useAdminSession 必须在 AdminSessionProvider 内使用");
  return session;
}

export function useAdminSession(): AdminSession & AdminSessionState & { isLoggedIn: boolean } {
  const session = useSessionContext();
  const state = useSyncExternalStore(session.state.subscribe, session.state.get, session.state.get);
  return { ...session, ...state, isLoggedIn: isLoggedIn(state) };
}

/** Per-procedure hooks over the session's client: `useAdminRpc().orders.salesDashboard.useQuery(...)`. */
export function useAdminRpc(): RpcHooks<AdminProcedures> {
  return createRpcHooks(useSessionContext().rpc);
}
