// The staff session: the admin token and e-mail, kept in local storage, and the
// console's own RPC client and query cache. Separate from the customer session.
import { createStore, type Store } from "../../core/frame";
import { createAdminRpc, RpcClientError, type Rpc, type RpcSettings } from "../../core/rpc";
import { serviceUrl } from "../../core/service-addresses";
import { createAdminFetch, type AdminFetch } from "./admin-fetch";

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
  rpc: Rpc;
  /** Plain console requests with the admin token. */
  fetch: AdminFetch;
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
  storage?: () => Storage | null;
  fetch?: typeof globalThis.fetch;
  rpc?: RpcSettings;
}

function browserStorage(): Storage | null {
  return typeof window === "undefined" ? null : window.localStorage;
}

/** The reply's JSON, or an empty object when the body is not JSON. */
export async function readJson(response: Response): Promise<Record<string, unknown>> {
  try {
    const body: unknown = await response.json();
    return body !== null && typeof body === "object" ? (body as Record<string, unknown>) : {};
  } catch {
    return {};
  }
}

export const textOf = (value: unknown): string => (typeof value === "string" ? value : "");

/** A procedure error that means the admin token was refused. */
export function isTokenRejection(error: unknown): boolean {
  return error instanceof RpcClientError && error.shape?.code === UNAUTHORIZED_CODE;
}

export function createAdminSession(options: AdminSessionOptions = {}): AdminSession {
  const storage = options.storage ?? browserStorage;
  const fetchFn = options.fetch ?? ((...args) => globalThis.fetch(...args));

  const read = (key: string): string => {
    try {
      return storage()?.getItem(key) ?? "";
    } catch {
      return "";
    }
  };
  const write = (key: string, value: string) => {
    try {
      storage()?.setItem(key, value);
    } catch {
      // The session then lasts as long as the page.
    }
  };
  const remove = (key: string) => {
    try {
      storage()?.removeItem(key);
    } catch {
      // nothing to undo
    }
  };

  const state = createStore<AdminSessionState>({
    token: read(ADMIN_TOKEN_KEY),
    email: read(ADMIN_EMAIL_KEY),
    expired: false,
  });

  // Where storage works it is the source, so a sign-out in another window reaches this one's requests.
  const requestToken = () => read(ADMIN_TOKEN_KEY) || state.get().token;
  const rpc = createAdminRpc(requestToken, options.rpc);

  const adoptSession = (token: string, email: string) => {
    write(ADMIN_TOKEN_KEY, token);
    write(ADMIN_EMAIL_KEY, email);
    state.set({ token, email, expired: false });
  };

  const signOut = (expired: boolean) => {
    const token = state.get().token;
    // The service forgets a token that is signed out of; a refused one it has forgotten already.
    if (token && !expired) {
      fetchFn(serviceUrl("/api/admin/logout"), {
        method: "POST",
        headers: { authorization: `Bearer ${token}` },
        keepalive: true,
      }).catch(() => {});
    }
    remove(ADMIN_TOKEN_KEY);
    remove(ADMIN_EMAIL_KEY);
    state.set({ token: "", email: "", expired });
    rpc.queryClient.clear();
  };

  const postLogin = async (body: Record<string, string>) => {
    let reply: Record<string, unknown> = {};
    let ok = false;
    try {
      const response = await fetchFn(serviceUrl("/api/admin/login"), {
        method: "POST",
        headers: { "Content-Type": "application/json" },
        body: JSON.stringify(body),
      });
      ok = response.ok;
      reply = await readJson(response);
    } catch {
      // A failed request is a failed login.
    }
    const token = textOf(reply.token);
    if (!ok || !token) {
      const error = textOf(reply.error);
      throw new AdminLoginError(error || LOGIN_FAILED, error !== "");
    }
    adoptSession(token, textOf(reply.email));
  };

  const expire = () => {
    if (state.get().token) signOut(true);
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
    fetch: createAdminFetch(requestToken, expire, fetchFn),
    login: (username, password) => postLogin({ username, password }),
    loginWithCode: (email, code) => postLogin({ email, code }),
    adoptSession,
    logout: () => signOut(false),
    requestToken,
    noteRejection,
  };
}
