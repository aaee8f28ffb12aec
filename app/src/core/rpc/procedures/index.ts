// The storefront's procedure table: every procedure the storefront calls, one
// file per router. Screens reach procedures only through the bindings typed
// from this table; add a procedure to its router's file before using it.
import type { ProcedureTable } from "../procedure-table";
import { account } from "./account";
import { categories } from "./categories";
import { customerService } from "./customer-service";
import { nowpayments } from "./nowpayments";
import { orders } from "./orders";
import { products } from "./products";
import { sandbox } from "./sandbox";
import { unifiedProducts } from "./unified-products";

export const storefrontProcedures = {
  account,
  categories,
  customerService,
  nowpayments,
  orders,
  products,
  sandbox,
  unifiedProducts,
} satisfies ProcedureTable;

export type StorefrontProcedures = typeof storefrontProcedures;

export type * from "./account";
export type * from "./categories";
export type * from "./customer-service";
export type * from "./nowpayments";
export type * from "./orders";
export type * from "./products";
export type * from "./unified-products";
