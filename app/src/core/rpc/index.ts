export { BatchLink, type BatchLinkOptions, type HeaderProvider } from "./batch-link";
export { rpcQueryKey, type QueryType, type RpcQueryKey } from "./cache-keys";
export { PayloadTransformer } from "./payload-transformer";
export type {
  BaseProducts,
  CatalogueItem,
  CatalogueSubcategory,
  InputOf,
  Mutation,
  OutputOf,
  PlatformCategory,
  PlatformSubcategories,
  ProcedureKind,
  ProcedurePath,
  Query,
  RecentPurchase,
  RpcCatalogue,
} from "./procedures";
export type {
  LegacyProduct,
  LegacyProductAnswer,
  ProductDetail,
  ProductType,
  ProductVariant,
  SupplierProduct,
  SupplierProductAnswer,
} from "./procedures";
export type { Rpc } from "./rpc";
export { RpcClient, type CallOptions } from "./rpc-client";
export { RpcClientError, type RpcErrorShape, type RpcResponseMeta } from "./rpc-client-error";
export {
  RpcProvider,
  useRpc,
  useRpcContext,
  useRpcUtils,
  type MutationBinding,
  type PagedQueryBinding,
  type QueryBinding,
  type RpcHooks,
  type RpcInfiniteQueryOptions,
  type RpcMutationOptions,
  type RpcQueryOptions,
} from "./rpc-react";
export {
  createAdminQueryClient,
  createAdminRpc,
  createStorefrontQueryClient,
  createStorefrontRpc,
  type RpcSettings,
} from "./rpc-setup";
export { createRpcUtils, type QueryUtils, type RpcUtils } from "./rpc-utils";
