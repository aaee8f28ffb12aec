import { createContext, useCallback, useContext, useEffect, useMemo, useState, type ReactNode } from "react";
import { useRpc, useRpcUtils } from "../core/rpc";
import type { CustomerAccountRecord } from "../core/rpc/procedures";
import { readStoredToken, watchStoredToken, writeStoredToken } from "./session-token";

export interface CustomerAccount {
  email: string;
  /** US dollars. */
  balance: number;
  hasPassword: boolean;
}

/** What the service answered, with missing members as "", 0 and false. */
export function toCustomerAccount(record: CustomerAccountRecord | null | undefined): CustomerAccount | null {
  if (!record) return null;
  return {
    email: typeof record.email === "string" ? record.email : "",
    balance: typeof record.balance === "number" && Number.isFinite(record.balance) ? record.balance : 0,
    hasPassword: record.hasPassword === true,
  };
}

/** The login session as the provider holds it. */
interface LoginSession {
  token: string;
  /** Null while logged out, while loading, or when the service refuses the token. */
  account: CustomerAccount | null;
  /** A token exists and `account.me` has not answered yet. */
  loading: boolean;
  setToken(token: string): void;
  logout(): void;
  refetch(): void;
}

const LoginContext = createContext<LoginSession | null>(null);

/** The customer's login session for the whole storefront: the stored token and the account it opens. */
export function CustomerProvider({ children }: { children: ReactNode }) {
  const rpc = useRpc();
  const utils = useRpcUtils();
  const [token, adoptToken] = useState(readStoredToken);

  // Another window's login or logout, or a login in this page, reaches us through storage.
  useEffect(() => watchStoredToken(() => adoptToken(readStoredToken())), []);

  // Keyed by the token, so a new token is a new request; a refused token is not retried.
  const me = rpc.account.me.useQuery({ sessionToken: token }, { enabled: token !== "", retry: false });
  const { mutate: sendLogout } = rpc.account.logout.useMutation();

  const setToken = useCallback((next: string) => {
    writeStoredToken(next);
    adoptToken(next);
  }, []);

  const logout = useCallback(() => {
    // Not waited for: the token is dropped here whatever the service says.
    if (token) sendLogout({ sessionToken: token }, { onError: () => {} });
    setToken("");
  }, [token, sendLogout, setToken]);

  // Every entry, so that a refetch asked for right after a login reaches the new token's too.
  const refetch = useCallback(() => void utils.account.me.invalidate(), [utils]);

  const refused = token === "" || me.isError;
  const account = useMemo(() => (refused ? null : toCustomerAccount(me.data)), [refused, me.data]);
  const loading = token !== "" && me.isPending;

  const login = useMemo<LoginSession>(
    () => ({ token, account, loading, setToken, logout, refetch }),
    [token, account, loading, setToken, logout, refetch],
  );
  return <LoginContext value={login}>{children}</LoginContext>;
}

export interface Customer {
  token: string;
  isLoggedIn: boolean;
  account: CustomerAccount | null;
  /** The account's balance, or 0. */
  balance: number;
  /** The account's e-mail, or "". */
  email: string;
  isLoading: boolean;
  refetch(): void;
  /** Stores and adopts a token (the empty text logs out locally). */
  login(token: string): void;
  logout(): void;
  ready: true;
}

const LOGGED_OUT: LoginSession = {
  token: "",
  account: null,
  loading: false,
  setToken: () => {},
  logout: () => {},
  refetch: () => {},
};

/** The customer as screens see it. */
export function useCustomer(): Customer {
  const login = useContext(LoginContext) ?? LOGGED_OUT;
  return useMemo(
    () => ({
      token: login.token,
      isLoggedIn: login.account !== null,
      account: login.account,
      balance: login.account?.balance ?? 0,
      email: login.account?.email ?? "",
      isLoading: login.loading,
      refetch: login.refetch,
      login: login.setToken,
      logout: login.logout,
      ready: true,
    }),
    [login],
  );
}
