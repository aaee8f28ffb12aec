// Placeholder until the recharge screen lands.
export function RechargePage() {
  return <div data-page="recharge" />;
}
