import { mutation, query } from "../../../core/rpc";

/** A base product as the console edits it; prices in yuan, as it is sold. */
export interface BaseProductRecord {
  id: number;
  title: string;
  title_en?: string | null;
  price?: number | null;
  origin_price?: number | null;
  image?: string | null;
  pay_type?: string | null;
  num: number;
  content?: string | null;
  content_en?: string | null;
  content_segments?: string | null;
  keywords: string;
  supplier_category?: string | null;
  category?: string | null;
  subcategory?: string | null;
}

export interface BaseProductSave {
  id?: number;
  title: string;
  title_en: string | null;
  num: number;
  price: number;
  origin_price: number;
  image: string;
  pay_type: string;
  content: string;
  content_en: string | null;
  content_segments: string | null;
  kami: "[]";
  keywords: string;
}

export const products = {
  listForAdmin: query<void, { items: BaseProductRecord[]; rate?: number }>("staff"),
  create: mutation<BaseProductSave, { id: number }>("staff"),
};
