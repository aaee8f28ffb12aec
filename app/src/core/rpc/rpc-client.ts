import type { BatchLink } from "./batch-link";
import type { InputOf, OutputOf, ProcedurePath, ProcedureTable } from "./procedure-table";

export interface CallOptions {
  signal?: AbortSignal;
  /** Sent as Idempotency-Key (the call then goes in a request of its own). */
  idempotencyKey?: string;
}

/** Calls the procedures of a table; every failure is an `RpcClientError`. */
export class RpcClient<Table extends ProcedureTable> {
  constructor(readonly link: BatchLink) {}

  query<Path extends ProcedurePath<Table, "query">>(
    path: Path,
    input: InputOf<Table, Path>,
    options: CallOptions = {},
  ): Promise<OutputOf<Table, Path>> {
    return this.link.call("query", path, input, options.signal) as Promise<OutputOf<Table, Path>>;
  }

  mutation<Path extends ProcedurePath<Table, "mutation">>(
    path: Path,
    input: InputOf<Table, Path>,
    options: CallOptions = {},
  ): Promise<OutputOf<Table, Path>> {
    return this.link.call("mutation", path, input, options.signal, options.idempotencyKey) as Promise<
      OutputOf<Table, Path>
    >;
  }
}
