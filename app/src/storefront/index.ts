// What the rest of the front end uses from the storefront: its pages.
export { HomePage } from "./HomePage";
// The other pages load when first shown.
export const storefrontPages = () => import("./storefront-pages");
export { PlatformLogo } from "./icons/PlatformLogo";
