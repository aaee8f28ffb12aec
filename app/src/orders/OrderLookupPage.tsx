// Placeholder until the order lookup screen lands.
export function OrderLookupPage() {
  return <div data-page="order-lookup" />;
}
