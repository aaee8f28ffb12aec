import type { CatalogueItem } from "../../core/rpc";

/** A catalogue item with plain defaults; tests name only what matters to them. */
export function item(fields: Partial<CatalogueItem> & { id: string }): CatalogueItem {
  return {
    title: `商品 ${fields.id}`,
    totalStock: 1,
    minPrice: 1,
    source: "domestic",
    rating: 0,
    rejectRate: 0,
    ...fields,
  };
}
