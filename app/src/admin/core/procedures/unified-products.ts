import { mutation, query } from "../../../core/rpc";

/** A platform with its subcategories, as the order filters pick from them. */
export interface ConsolePlatform {
  platform: string;
  labelZh?: string | null;
  labelEn?: string | null;
  subcategories: {
    subcategory: string;
    labelZh?: string | null;
    labelEn?: string | null;
    productCount?: number;
  }[];
}

/** A row of the console's unified list: a base product ("d-" id) or a supplier item. */
export interface UnifiedListItem {
  id: string;
  source: "domestic" | "accs";
  title: string;
  titleEn?: string | null;
  category?: string | null;
  subcategory?: string | null;
  supplierCategory?: string | null;
  price: number;
  stock: number;
  supplierId: number | null;
  bindingCount: number;
  markupRatio?: number | null;
  originRatio?: number | null;
  introOverride?: string | null;
}

export interface UnifiedListPage {
  items: UnifiedListItem[];
  nextCursor?: string;
  total: number;
  rate?: number;
}

export interface UnifiedListInput {
  source: "all" | "domestic" | "accs";
  category?: string;
  supplierId?: number | "none";
  search?: string;
  limit: number;
  cursor?: string;
}

export interface ProductBinding {
  id: number;
  category: string;
  categoryLabelZh?: string | null;
  categoryLabelEn?: string | null;
  subcategory: string | null;
  subcategoryLabelZh?: string | null;
  subcategoryLabelEn?: string | null;
  supplierId: number;
  supplierName: string;
  variantExternalId: string | null;
  variantLabelZh?: string | null;
  variantLabelEn?: string | null;
  isPrimary: boolean;
}

export interface PlatformCount {
  platform: string;
  labelZh?: string | null;
  productCount: number;
}

/** The storefront's product detail, as the console reads its sellable subcategories. */
export interface BaseProductDetail {
  kind: "social" | "legacy";
  subcategories: {
    subcategory: string;
    labelZh?: string | null;
    labelEn?: string | null;
    sellPrice: number;
    originPrice?: number;
    stock: number;
    variants: {
      externalId: string;
      labelZh?: string | null;
      labelEn?: string | null;
      stock: number;
      sourcingMode: "pool" | "direct";
    }[];
  }[];
}

export const unifiedProductsConsole = {
  platformCounts: query<void, PlatformCount[]>("staff"),
  listForAdmin: query<UnifiedListInput, UnifiedListPage>("staff"),
  setSupplier: mutation<
    {
      id: string;
      supplierId: number | null;
      introOverride?: string;
      markupRatio?: number;
      originRatio?: number;
    },
    unknown
  >("staff"),
  setSupplierByCategory: mutation<{ category: string; supplierId: number | null }, { count: number }>(
    "staff",
  ),
  reorderProducts: mutation<{ ids: number[] }, unknown>("staff"),
  baseProductDetail: query<string, BaseProductDetail | null>("public"),
  listProductBindings: query<{ productId: number }, ProductBinding[]>("staff"),
  addProductBinding: mutation<
    {
      productId: number;
      supplierId: number;
      category: string;
      subcategory: string | null;
      logicalVariantId: string | null;
    },
    { id: number }
  >("staff"),
  removeProductBinding: mutation<{ id: number }, unknown>("staff"),
  aiCreateProduct: mutation<AiCreateProductInput, { id: number }>("staff"),
};

/** A product drafted by the AI assistant, created with its one binding. */
export interface AiCreateProductInput {
  titleZh: string;
  titleEn: string | null;
  image: string;
  segments: { id: string; zh: string; en: string }[];
  keywords: string[];
  markupRatio: number;
  originRatio: number;
  binding: { supplierId: number; category: string; subcategory: string | null; variantExternalId: null };
}

export const unifiedProducts = {
  categories: query<void, ConsolePlatform[]>("public"),
  ...unifiedProductsConsole,
};
