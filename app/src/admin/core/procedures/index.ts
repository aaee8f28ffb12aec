// The console's procedure table, one file per router, loaded with the console
// only. Panels reach procedures through the bindings typed from this table
// (`useAdminRpc`); add a procedure to its router's file before using it.
import type { ProcedureTable } from "../../../core/rpc";
import { buyaccsSettings } from "./buyaccs";
import { categories } from "./categories";
import { customerService } from "./customer-service";
import { logicalVariants } from "./logical-variants";
import { orders } from "./orders";
import { petSettings } from "./pet";
import { products } from "./products";
import { prompts } from "./prompts";
import { reconcile } from "./reconcile";
import { settings, supportIntegration } from "./settings";
import { suppliers } from "./suppliers";
import { unifiedProducts } from "./unified-products";

export const adminProcedures = {
  categories: { ...categories, ...logicalVariants },
  customerService,
  orders,
  products,
  prompts,
  reconcile,
  settings: { ...settings, ...petSettings, ...supportIntegration, ...buyaccsSettings },
  suppliers,
  unifiedProducts,
} satisfies ProcedureTable;

export type AdminProcedures = typeof adminProcedures;

export type * from "./buyaccs";
export type * from "./categories";
export type * from "./customer-service";
export type * from "./logical-variants";
export type * from "./orders";
export type * from "./pet";
export type * from "./products";
export type * from "./prompts";
export type * from "./reconcile";
export type * from "./settings";
export type * from "./suppliers";
export type * from "./unified-products";
