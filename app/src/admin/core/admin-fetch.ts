// These answer 401 about a supplier account's own session, not about the admin token.
const SUPPLIER_SESSION_PATHS = ["/api/accsmarket/order"];

/**
 * The console's fetch for the service's plain endpoints, handed to the
 * helpers of core/http: the caller's headers plus the admin token as a bearer
 * header. A 401 about the token calls `onRejected`.
 */
export function createAdminFetch(token: () => string, onRejected: () => void): typeof fetch {
  return async (input, init = {}) => {
    const headers = new Headers(init.headers);
    const sent = token();
    if (sent) headers.set("authorization", `Bearer ${sent}`);
    const response = await globalThis.fetch(input, { ...init, headers });
    const { pathname } = new URL(input instanceof Request ? input.url : String(input));
    if (response.status === 401 && sent && !SUPPLIER_SESSION_PATHS.includes(pathname)) onRejected();
    return response;
  };
}
