// The console's entry. Only ever imported lazily (routes.tsx), so that it
// stays out of the storefront's first load.
export { AdminEntry } from "./AdminEntry";
