import { serviceUrl } from "../../core/service-addresses";

export type AdminFetch = (path: `/api/${string}`, init?: RequestInit) => Promise<Response>;

// These answer 401 about a supplier account's own session, not about the admin token.
const SUPPLIER_SESSION_PATHS = ["/api/accsmarket/order"];

/**
 * The console's plain HTTP requests: the service address, the caller's headers
 * and the admin token as a bearer header. The raw response is returned; panels
 * read its JSON themselves (a failed reply carries `error`).
 */
export function createAdminFetch(
  token: () => string,
  onRejected: () => void,
  fetchFn: typeof globalThis.fetch = (...args) => globalThis.fetch(...args),
): AdminFetch {
  return async (path, init = {}) => {
    const headers = new Headers(init.headers);
    const sent = token();
    if (sent) headers.set("authorization", `Bearer ${sent}`);
    const response = await fetchFn(serviceUrl(path), { ...init, headers });
    if (response.status === 401 && sent && !SUPPLIER_SESSION_PATHS.includes(path.split("?")[0] ?? path))
      onRejected();
    return response;
  };
}
