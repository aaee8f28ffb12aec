export { BatchLink, type BatchLinkOptions, type HeaderProvider } from "./batch-link";
export { rpcQueryKey, type QueryType, type RpcQueryKey } from "./cache-keys";
export { PayloadTransformer } from "./payload-transformer";
export {
  mutation,
  query,
  type Access,
  type InputOf,
  type LoginSessionInput,
  type Mutation,
  type OutputOf,
  type Procedure,
  type ProcedureKind,
  type ProcedurePath,
  type ProcedureTable,
  type Query,
} from "./procedure-table";
export type {
  BaseProducts,
  CatalogueItem,
  CatalogueSubcategory,
  LegacyProduct,
  LegacyProductAnswer,
  PlatformCategory,
  PlatformSubcategories,
  ProductDetail,
  ProductType,
  ProductVariant,
  RecentPurchase,
  StorefrontProcedures,
  SupplierProduct,
  SupplierProductAnswer,
} from "./procedures";
export type { Rpc } from "./rpc";
export { RpcClient, type CallOptions } from "./rpc-client";
export { isLostRequest, RpcClientError, type RpcErrorShape, type RpcResponseMeta } from "./rpc-client-error";
export {
  createRpcBindings,
  createRpcHooks,
  type MutationBinding,
  type PagedQueryBinding,
  type QueryBinding,
  type RpcBindings,
  type RpcHooks,
  type RpcInfiniteQueryOptions,
  type RpcMutationOptions,
  type RpcQueryOptions,
} from "./rpc-react";
export {
  createRpcClient,
  createStorefrontQueryClient,
  createStorefrontRpc,
  type RpcSettings,
} from "./rpc-setup";
export { createRpcUtils, type QueryUtils, type RpcUtils } from "./rpc-utils";
export { RpcProvider, useRpc, useRpcContext, useRpcUtils, type StorefrontRpc } from "./storefront-rpc";
