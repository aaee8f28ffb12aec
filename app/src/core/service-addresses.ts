// Where the remote service lives. RPC calls go to RPC_URL; every plain
// endpoint and service-relative image path hangs off SERVICE_ORIGIN.

const RPC_ENDPOINT_SEGMENT = /\/rpc\/?$/;

/** `rpcUrl` without a trailing "/rpc" segment (and the "/" after it, if any). */
export function serviceOriginOf(rpcUrl: string): string {
  return rpcUrl.replace(RPC_ENDPOINT_SEGMENT, "");
}

/** Absolute URLs ("http://", "https://", case-sensitive) pass unchanged; anything else is a path under `origin`. */
export function serviceUrlFrom(origin: string, path: string): string {
  if (path.startsWith("http://") || path.startsWith("https://")) return path;
  return origin + (path.startsWith("/") ? path : `/${path}`);
}

export const RPC_URL: string = __MORVIK_RPC_URL__;
export const SERVICE_ORIGIN: string = serviceOriginOf(RPC_URL);

export function serviceUrl(path: string): string {
  return serviceUrlFrom(SERVICE_ORIGIN, path);
}
