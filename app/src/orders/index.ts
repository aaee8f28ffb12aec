// What the rest of the front end uses from orders: the order pages, and
// placement with its payment section for the product forms.
export { OrderDetailPage } from "./OrderDetailPage";
export { OrderLookupPage } from "./OrderLookupPage";
export type { BaseOrderIntent, LegacyOrderIntent, OrderIntent, SupplierOrderIntent } from "./order-intent";
export { PaymentMethodChooser } from "./PaymentMethodChooser";
export { SupplierOrderResult } from "./SupplierOrderResult";
export { useOrderPlacement, type OrderPlacement } from "./use-order-placement";
