// The staff session: the admin token and e-mail, kept in local storage, and the
// console's own RPC client and query cache. Separate from the customer session.
import { createStore, type Store } from "../../core/frame";
import { postJson } from "../../core/http";
import { readStored, writeStored } from "../../core/local-storage";
import { RpcClientError, type RpcSettings } from "../../core/rpc";
import { createAdminFetch } from "./admin-fetch";
import { createAdminRpc, type AdminRpc } from "./admin-rpc";

export const ADMIN_TOKEN_KEY = "morvik:admin:token";
export const ADMIN_EMAIL_KEY = "morvik:admin:email";

/** JSON-RPC code of a procedure refused for want of a valid admin token. */
const UNAUTHORIZED_CODE = -32001;

export interface AdminSessionState {
  token: string;
  email: string;
  /** Set when the service refused the token and the console signed out. */
  expired: boolean;
}

export const isLoggedIn = (state: AdminSessionState) => state.token !== "";

/** A login the service refused; `fromService` tells whether the message is the service's own. */
export class AdminLoginError extends Error {
  constructor(
    message: string,
    readonly fromService: boolean,
  ) {
    super(message);
    this.name = "AdminLoginError";
  }
}

export const LOGIN_FAILED = "登录失败";

export interface AdminSession {
  state: Pick<Store<AdminSessionState>, "get" | "subscribe">;
  rpc: AdminRpc;
  /** The fetch for the console's plain requests (core/http's helpers take it): the admin token added. */
  fetch: typeof fetch;
  login(username: string, password: string): Promise<void>;
  loginWithCode(email: string, code: string): Promise<void>;
  /** Keeps a token obtained elsewhere (the Lark sign-in) exactly as a login does. */
  adoptSession(token: string, email: string): void;
  logout(): void;
  /** The token to send: the stored one, read afresh, else the one this page holds. */
  requestToken(): string;
  /** Signs out when `error` says the service refused the token. */
  noteRejection(error: unknown): void;
}

export interface AdminSessionOptions {
  rpc?: RpcSettings;
}

export const textOf = (value: unknown): string => (typeof value === "string" ? value : "");

/** A procedure error that means the admin token was refused. */
export function isTokenRejection(error: unknown): boolean {
  return error instanceof RpcClientError && error.shape?.code === UNAUTHORIZED_CODE;
}

export function createAdminSession(options: AdminSessionOptions = {}): AdminSession {
  const state = createStore<AdminSessionState>({
    token: readStored(ADMIN_TOKEN_KEY) ?? "",
    email: readStored(ADMIN_EMAIL_KEY) ?? "",
    expired: false,
  });

  // Where storage works it is the source, so a sign-out in another window reaches this one's requests.
  const requestToken = () => readStored(ADMIN_TOKEN_KEY) || state.get().token;
  const rpc = createAdminRpc(requestToken, options.rpc);

  const adoptSession = (token: string, email: string) => {
    writeStored(ADMIN_TOKEN_KEY, token);
    writeStored(ADMIN_EMAIL_KEY, email);
    state.set({ token, email, expired: false });
  };

  const expire = () => {
    if (state.get().token) signOut(true);
  };
  const adminFetch = createAdminFetch(requestToken, expire);

  function signOut(expired: boolean) {
    // The service forgets a token that is signed out of; a refused one it has forgotten already.
    if (state.get().token && !expired) {
      postJson("/api/admin/logout", {}, { keepalive: true }, adminFetch).catch(() => {});
    }
    writeStored(ADMIN_TOKEN_KEY, null);
    writeStored(ADMIN_EMAIL_KEY, null);
    state.set({ token: "", email: "", expired });
    rpc.queryClient.clear();
  }

  const postLogin = async (body: Record<string, string>) => {
    // A failed request is a failed login.
    const reply = await postJson("/api/admin/login", body).catch(() => null);
    const token = textOf(reply?.body?.token);
    if (!reply?.ok || !token) {
      const error = textOf(reply?.body?.error);
      throw new AdminLoginError(error || LOGIN_FAILED, error !== "");
    }
    adoptSession(token, textOf(reply.body?.email));
  };

  const noteRejection = (error: unknown) => {
    if (isTokenRejection(error)) expire();
  };

  const watch = (event: { type: string; action?: { type: string; error?: unknown } }) => {
    if (event.type === "updated" && event.action?.type === "error") noteRejection(event.action.error);
  };
  rpc.queryClient.getQueryCache().subscribe(watch);
  rpc.queryClient.getMutationCache().subscribe(watch);

  return {
    state,
    rpc,
    fetch: adminFetch,
    login: (username, password) => postLogin({ username, password }),
    loginWithCode: (email, code) => postLogin({ email, code }),
    adoptSession,
    logout: () => signOut(false),
    requestToken,
    noteRejection,
  };
}
