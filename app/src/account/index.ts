// What the rest of the front end uses from the customer account: its pages,
// the account menu, the customer's login session and the login screens.
export { AccountMenu } from "./AccountMenu";
export { AccountPage } from "./AccountPage";
export { CustomerProvider, useCustomer, type Customer, type CustomerAccount } from "./customer-provider";
export { LedgerPage } from "./LedgerPage";
export { LoginDialog } from "./LoginDialog";
export { LoginGate, SkeletonCard } from "./LoginGate";
export { RechargePage } from "./RechargePage";
export { SecurityPage } from "./SecurityPage";
