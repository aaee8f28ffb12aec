// The account pages, loaded on demand (see index.ts).
export { AccountPage } from "./AccountPage";
export { LedgerPage } from "./LedgerPage";
export { RechargePage } from "./RechargePage";
export { SecurityPage } from "./SecurityPage";
