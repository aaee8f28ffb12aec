import { query } from "../procedure-table";

/** One product of `unifiedProducts.baseProducts`. */
export interface CatalogueItem {
  id: string;
  title: string;
  titleEn?: string | null;
  category?: string | null;
  subcategory?: string | null;
  payType?: string | null;
  icon?: string | null;
  totalStock: number;
  minPrice: number;
  maxPrice?: number | null;
  /** "accs" for items of the instant account supplier; anything else for the shop's own products. */
  source: string;
  /** Supplier rating; 0 when there is none. */
  rating: number;
  /** Supplier's rejection rate in per cent; 0 when there is none. */
  rejectRate: number;
}

export interface BaseProducts {
  items: CatalogueItem[];
  /** Yuan per US dollar; 6.7 when absent. */
  rate?: number | null;
  auditMode: boolean;
}

/** One subcategory of a platform (`unifiedProducts.categories`). */
export interface CatalogueSubcategory {
  /** The name that items carry in their `subcategory`. */
  subcategory: string;
  labelZh?: string | null;
  labelEn?: string | null;
  labelJa?: string | null;
  labelKo?: string | null;
}

/** A platform's subcategories (`unifiedProducts.categories`). */
export interface PlatformSubcategories {
  /** Platform code, as in `CatalogueItem.category`. */
  platform: string;
  subcategories: CatalogueSubcategory[];
}

/** One variant of a product type (`unifiedProducts.baseProductDetail`). */
export interface ProductVariant {
  externalId: string | number;
  logicalVariantId?: string | number | null;
  labelZh?: string | null;
  labelEn?: string | null;
  labelJa?: string | null;
  labelKo?: string | null;
  /** Account details, Markdown. */
  descZh?: string | null;
  descEn?: string | null;
  /** Unit price in US dollars; the type's price when absent. */
  sellPrice?: number | null;
  originPrice?: number | null;
  stock: number;
  /** Most units one order may take now; the stock when absent. */
  maxOrderableQty?: number | null;
  /** "direct": bought from a supplier when ordered. */
  sourcingMode: "pool" | "direct";
}

/** One sellable type of a product, keyed by its `subcategory`. */
export interface ProductType {
  subcategory: string;
  labelZh?: string | null;
  labelEn?: string | null;
  labelJa?: string | null;
  labelKo?: string | null;
  /** Unit price in US dollars. */
  sellPrice: number;
  originPrice?: number | null;
  stock: number;
  minOrderQty?: number | null;
  orderStep?: number | null;
  /** Type description per locale, Markdown. */
  content?: string | null;
  contentEn?: string | null;
  contentJa?: string | null;
  contentKo?: string | null;
  variants: ProductVariant[];
}

/** The shop's own product with its types and variants; null for an id it does not know. */
export interface ProductDetail {
  /** "social" for a product with types and variants; anything else is an older single-price product. */
  kind?: string | null;
  title: string;
  titleEn?: string | null;
  icon?: string | null;
  category?: string | null;
  /** Yuan per US dollar. */
  rate: number;
  descriptionMd?: string | null;
  descriptionMdEn?: string | null;
  descriptionMdJa?: string | null;
  descriptionMdKo?: string | null;
  /** The types on sale, in display order. */
  subcategories: ProductType[];
}

/** An item of the instant account supplier (`unifiedProducts.byId`). */
export interface SupplierProduct {
  title: string;
  titleEn?: string | null;
  icon?: string | null;
  category?: string | null;
  subcategory?: string | null;
  totalStock: number;
  /** US dollars. */
  minPrice: number;
  maxPrice?: number | null;
  rating?: number | null;
  rejectRate?: number | null;
}

export interface SupplierProductAnswer {
  item: SupplierProduct | null;
  /** Yuan per US dollar; 6.7 when absent. */
  rate?: number | null;
}

export const unifiedProducts = {
  baseProducts: query<void, BaseProducts>("public"),
  categories: query<void, PlatformSubcategories[]>("public"),
  /** Input: the purchase route's id, "d-12" or "12". */
  baseProductDetail: query<string, ProductDetail | null>("public"),
  /** Input: {id: "a-12"}. */
  byId: query<{ id: string }, SupplierProductAnswer>("public"),
};
