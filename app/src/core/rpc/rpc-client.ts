import type { BatchLink } from "./batch-link";
import type { InputOf, OutputOf, ProcedurePath } from "./procedures";

export interface CallOptions {
  signal?: AbortSignal;
}

/** Calls the service's procedures; every failure is an `RpcClientError`. */
export class RpcClient {
  constructor(readonly link: BatchLink) {}

  query<Path extends ProcedurePath<"query">>(
    path: Path,
    input: InputOf<Path>,
    options: CallOptions = {},
  ): Promise<OutputOf<Path>> {
    return this.link.call("query", path, input, options.signal) as Promise<OutputOf<Path>>;
  }

  mutation<Path extends ProcedurePath<"mutation">>(
    path: Path,
    input: InputOf<Path>,
    options: CallOptions = {},
  ): Promise<OutputOf<Path>> {
    return this.link.call("mutation", path, input, options.signal) as Promise<OutputOf<Path>>;
  }
}
