import type { Locale } from "../core/i18n";
import type { SupplierPaymentSystem } from "../payments";

// What a product page hands to order placement once every check of its form
// has passed. Placement picks the way to place the order from `form` and the
// payment method it holds itself.

/** The shop's own product with types and variants. */
export interface BaseOrderIntent {
  form: "base";
  productId: number;
  quantity: number;
  /** The logged-in account's e-mail, else the one typed on the form. */
  email: string;
  /** The chosen type's key (its `subcategory` on the wire). */
  productType: string;
  variantExternalId: string | number;
  /** Left out of placement calls when absent. */
  logicalVariantId?: string | number | null;
  sourcingMode: "pool" | "direct";
  stock: number;
  /** The variant's `maxOrderableQty`, else its stock. */
  maxOrderableQty: number;
  /** US dollars. */
  unitPrice: number;
  /** Yuan per US dollar. */
  rate: number;
  locale: Locale;
}

/** An older single-price product. */
export interface LegacyOrderIntent {
  form: "legacy";
  productId: number;
  /** 1 to 20. */
  quantity: number;
  email: string;
  stock: number;
  /** Yuan. */
  unitPrice: number;
  locale: Locale;
}

/** An item of the instant account supplier, paid on the supplier's own page. */
export interface SupplierOrderIntent {
  form: "supplier";
  productId: number;
  quantity: number;
  email: string;
  stock: number;
  paymentSystem: SupplierPaymentSystem;
  /** The service answers refusals and mails the delivery in it. */
  locale: string;
}

export type OrderIntent = BaseOrderIntent | LegacyOrderIntent | SupplierOrderIntent;
