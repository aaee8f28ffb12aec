import { query } from "../../../core/rpc";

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

export const unifiedProducts = {
  categories: query<void, ConsolePlatform[]>("public"),
};
