import { query } from "../procedure-table";

/** A platform category of the catalogue (`categories.publicList`). */
export interface PlatformCategory {
  code: string;
  icon?: string | null;
  labelZh?: string | null;
  labelEn?: string | null;
  labelJa?: string | null;
  labelKo?: string | null;
}

export const categories = {
  publicList: query<void, PlatformCategory[]>("public"),
};
