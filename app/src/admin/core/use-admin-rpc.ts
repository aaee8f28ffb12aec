import { useQuery, type UseQueryResult } from "@tanstack/react-query";
import { rpcQueryKey, type RpcClientError, type RpcQueryOptions } from "../../core/rpc";
import type { AdminInput, AdminOutput, AdminQueryPath } from "./procedures";
import { useAdminSession } from "./session-context";

/** A console query through the admin client and its own cache. */
export function useAdminQuery<Path extends AdminQueryPath>(
  path: Path,
  input: AdminInput<Path>,
  options?: RpcQueryOptions<AdminOutput<Path>>,
): UseQueryResult<AdminOutput<Path>, RpcClientError> {
  const { rpc } = useAdminSession();
  return useQuery(
    {
      ...options,
      queryKey: rpcQueryKey(path, input, "query"),
      queryFn: () => rpc.client.link.call("query", path, input) as Promise<AdminOutput<Path>>,
    },
    rpc.queryClient,
  );
}
