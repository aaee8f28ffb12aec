// Placeholder until the balance ledger screen lands.
export function LedgerPage() {
  return <div data-page="ledger" />;
}
