import { mutation, query } from "../../../core/rpc";

/** A supplier item as a member of a logical variant; position 0 is the primary. */
export interface LvMember {
  externalId: number;
  supplierCode: string;
  title: string;
  titleZh: string;
  cost: number;
  soldOut: boolean;
  enabled: boolean;
  localPool: number;
  directStock: number;
  locked: boolean;
}

export type PricingMode = "max" | "min" | "median" | "manual";
export type SourcingMode = "pool" | "direct" | null;
export type LvSegment = "all" | "merged" | "single" | "pending";

export interface LogicalVariant {
  id: number;
  enabled: boolean;
  labelZh: string;
  labelEn: string;
  descZh: string;
  descEn: string;
  sortOrder: number;
  sourcingMode: SourcingMode;
  pricingMode: PricingMode;
  manualCost: number | null;
  priceCost: number | null;
  minCost: number | null;
  maxCost: number | null;
  stockPool: number;
  stockDirect: number;
  memberCount: number;
  status: string;
  members: LvMember[];
}

export interface LogicalVariantPage {
  items: LogicalVariant[];
  total: number;
  counts: Record<LvSegment, number>;
  supplierFacets: { code: string; count: number }[];
}

export interface PendingLogicalVariant {
  id: number;
  labelZh: string;
  labelEn: string;
  members: { supplierCode: string; externalId: number }[];
  targetLabel: string | null;
  targetLvId: number | null;
  confidence: number;
}

export interface LogicalVariantDisplay {
  id: number;
  enabled?: boolean;
  sortOrder?: number;
  labelZh?: string;
  labelEn?: string;
  descZh?: string;
  descEn?: string;
  manualCost?: number | null;
  pricingMode?: PricingMode;
  sourcingMode?: SourcingMode;
}

interface Scope {
  category: string;
  subcategory: string;
  supplierCode?: string;
}

/** The logical variants of a subcategory; they live in the `categories` router. */
export const logicalVariants = {
  listLogicalVariants: query<
    Scope & { page: number; pageSize: number; filter: LvSegment; search?: string },
    LogicalVariantPage
  >("staff"),
  bulkSetLogicalVariantSourcing: mutation<Scope & { mode: SourcingMode }, unknown>("staff"),
  bulkSetLogicalVariantDisplay: mutation<Scope & { enabled: boolean }, unknown>("staff"),
  setLogicalVariantDisplay: mutation<LogicalVariantDisplay, unknown>("staff"),
  setMemberPrimary: mutation<{ externalId: number }, unknown>("staff"),
  setMemberLocked: mutation<{ externalId: number; locked: boolean }, unknown>("staff"),
  removeMemberFromLv: mutation<{ externalId: number }, unknown>("staff"),
  listPendingLogicalVariants: query<
    { category: string; subcategory: string },
    { items: PendingLogicalVariant[] }
  >("staff"),
  moveLogicalVariantToSubcategory: mutation<
    { lvId: number; targetSubcategoryId: number },
    { movedItems: number }
  >("staff"),
};
