// The storefront's client type and bindings over its procedure table.
import type { StorefrontProcedures } from "./procedures";
import type { Rpc } from "./rpc";
import { createRpcBindings } from "./rpc-react";

export type StorefrontRpc = Rpc<StorefrontProcedures>;

export const { RpcProvider, useRpc, useRpcContext, useRpcUtils } = createRpcBindings<StorefrontProcedures>();
