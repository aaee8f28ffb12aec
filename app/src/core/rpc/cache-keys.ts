/** Which binding made a cache entry: a plain query or a paged query. */
export type QueryType = "query" | "infinite";

/** [procedure path split at ".", {input, type}]; both members of the second are left out when not given. */
export type RpcQueryKey = [path: string[], options?: { input?: unknown; type?: QueryType }];

/**
 * The cache key of a procedure's entry. Without input and type it is the bare
 * path, which as a filter reaches every entry of the procedure (and, cut
 * shorter, of a router).
 */
export function rpcQueryKey(path: string, input?: unknown, type?: QueryType): RpcQueryKey {
  const segments = path.split(".");
  if (input === undefined && type === undefined) return [segments];
  return [segments, { ...(input !== undefined && { input }), ...(type && { type }) }];
}
