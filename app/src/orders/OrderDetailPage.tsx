// Placeholder until the order detail screen lands.
export function OrderDetailPage() {
  return <div data-page="order-detail" />;
}
