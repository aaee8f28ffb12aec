import { query } from "../procedure-table";

/** An older single-price product (`products.byId`), in the service's snake case. */
export interface LegacyProduct {
  title: string;
  title_en?: string | null;
  content?: string | null;
  content_en?: string | null;
  pay_type?: string | null;
  /** Units in stock. */
  num: number;
  /** Unit price in yuan, shown as sent. */
  price: number;
  origin_price?: number | null;
}

export interface LegacyProductAnswer {
  item: LegacyProduct | null;
}

export const products = {
  /** Input: the numeric product id. */
  byId: query<number, LegacyProductAnswer>("public"),
};
