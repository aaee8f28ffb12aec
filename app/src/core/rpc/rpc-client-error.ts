/** The opened error object of a failed procedure. */
export interface RpcErrorShape {
  message: string;
  code: number;
  data?: unknown;
  [member: string]: unknown;
}

/** The HTTP response a failure came with, and its parsed body where there was one. */
export interface RpcResponseMeta {
  response: Response;
  responseJSON?: unknown;
}

/** What a failed call delivers: the service's message, or the client's own text for transport failures. */
export class RpcClientError extends Error {
  readonly shape?: RpcErrorShape;
  readonly data?: unknown;
  readonly meta?: RpcResponseMeta;

  constructor(
    message: string,
    options: { shape?: RpcErrorShape; cause?: unknown; meta?: RpcResponseMeta } = {},
  ) {
    super(message, options.cause === undefined ? undefined : { cause: options.cause });
    this.name = "RpcClientError";
    this.shape = options.shape;
    this.data = options.shape?.data;
    this.meta = options.meta;
  }
}

export const RPC_ERROR_TEXTS = {
  aborted: "Aborted",
  missingResult: "Missing result",
  untransformable: "Unable to transform response from server",
  unknown: "Unknown error",
} as const;

/** The request got no answer at all (it failed on the way): the service may or may not have run it. */
export function isLostRequest(error: unknown): boolean {
  return error instanceof RpcClientError && error.meta === undefined && error.shape === undefined;
}
