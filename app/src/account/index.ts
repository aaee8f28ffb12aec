// What the rest of the front end uses from the customer account: its pages,
// the account menu, the customer's login session and the login screens.
export { AccountMenu } from "./AccountMenu";
export { CustomerProvider, useCustomer, type Customer, type CustomerAccount } from "./customer-provider";
export { LoginDialog } from "./LoginDialog";
export { LoginGate, SkeletonCard } from "./LoginGate";
// The account pages load when first shown.
export const accountPages = () => import("./account-pages");
