import { mutation, query } from "../../../core/rpc";

export interface SupplierLink {
  id: number;
  supplier_id: number;
  external_cat_id: string | null;
  enabled: boolean;
}

interface Labels {
  label_zh: string;
  label_en: string;
  label_ja: string;
  label_ko: string;
}

export interface ConsoleSubcategory extends Labels {
  id: number;
  category_id: number;
  code: string;
  icon: string | null;
  sort_order: number;
  enabled: boolean;
  auto_restock: boolean;
  restock_threshold: number;
  restock_qty: number;
  sourcing_mode: string;
  content_override: string;
  supplier_links: SupplierLink[];
}

export interface ConsoleCategory extends Labels {
  id: number;
  code: string;
  icon: string;
  sort_order: number;
  enabled: boolean;
  content_override: string;
  subcategories: ConsoleSubcategory[];
}

export interface CategoryUpsert {
  id?: number;
  code: string;
  labelZh: string;
  labelEn: string;
  labelJa?: string;
  labelKo?: string;
  icon: string;
  sortOrder: number;
  enabled: boolean;
}

export interface SubcategoryUpsert {
  id?: number;
  categoryId: number;
  code: string;
  labelZh: string;
  labelEn: string;
  labelJa?: string;
  labelKo?: string;
  icon: string | null;
  sortOrder: number;
  enabled: boolean;
  autoRestock: boolean;
  restockThreshold: number;
  restockQty: number;
  sourcingMode: string;
}

export interface DroppedLink {
  supplierId: number;
  externalCatId: string | null;
}

export interface PromotePlan {
  mode: "groups";
  groups: { code: string; labelZh: string; labelEn: string; externalIds: number[] }[];
}

export interface BaseSegment {
  id: string;
  zh: string;
  en: string;
}

type Overrides = Record<string, { zh: string; en: string; ja?: string; ko?: string }>;

export const categories = {
  listAdmin: query<void, ConsoleCategory[]>("staff"),
  upsertCategory: mutation<CategoryUpsert, { id: number }>("staff"),
  removeCategory: mutation<number, unknown>("staff"),
  reorderCategories: mutation<{ ids: number[] }, unknown>("staff"),
  mergeCategoryInto: mutation<
    { sourceCategoryId: number; targetCategoryId: number; mode: "collapse" | "preserve" },
    { movedSubs: number; movedProducts: number; droppedLinks: DroppedLink[] }
  >("staff"),
  promoteSubcategory: mutation<
    { subcategoryId: number; code: string; labelZh: string; labelEn: string; plan?: PromotePlan },
    { movedProducts: number; categoryId: number }
  >("staff"),
  moveSubcategoryToCategory: mutation<
    { subcategoryId: number; targetCategoryId: number },
    { movedProducts: number; renamed: boolean; newCode: string }
  >("staff"),
  moveVariantToSubcategory: mutation<{ externalId: number; targetSubcategoryId: number }, unknown>("staff"),
  setCategoryContent: mutation<{ id: number; overrides: Overrides }, unknown>("staff"),
  baseSegments: query<{ category: string }, { segments: BaseSegment[] }>("staff"),
  upsertSubcategory: mutation<SubcategoryUpsert, unknown>("staff"),
  removeSubcategory: mutation<number, unknown>("staff"),
  reorderSubcategories: mutation<{ categoryId: number; ids: number[] }, unknown>("staff"),
  setSupplierLink: mutation<
    { subcategoryId: number; supplierId: number; externalCatId: string | null; enabled: boolean },
    unknown
  >("staff"),
  removeSupplierLink: mutation<number, unknown>("staff"),
  setSubcategoryContent: mutation<{ id: number; overrides: Overrides }, unknown>("staff"),
};
