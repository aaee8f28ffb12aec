// The purchase route's id: "d-12" or "12" for the shop's own products, "a-12"
// for an item of the instant account supplier.

export type ProductSource = "domestic" | "accs";

export interface ProductRef {
  source: ProductSource;
  /** The numeric id. */
  id: number;
  /** The id as the service knows it: "d-12", "12" or "a-12". */
  routeId: string;
}

const PREFIXED = /^([da])-(\d+)/;
const PLAIN = /^(0|[1-9]\d*)$/;

/** Null for anything that is not a product id (the page then shows "not found"). */
export function parseProductId(raw: string | undefined): ProductRef | null {
  if (!raw) return null;
  const prefixed = PREFIXED.exec(raw);
  if (prefixed) {
    // Only the leading digits count: "d-12x" is product 12.
    const id = Number(prefixed[2]);
    if (!Number.isSafeInteger(id)) return null;
    const letter = prefixed[1]!;
    return { source: letter === "a" ? "accs" : "domestic", id, routeId: `${letter}-${id}` };
  }
  if (!PLAIN.test(raw)) return null;
  const id = Number(raw);
  return Number.isSafeInteger(id) ? { source: "domestic", id, routeId: raw } : null;
}
