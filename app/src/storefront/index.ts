// What the rest of the front end uses from the storefront: its pages.
export { CategoriesPage } from "./CategoriesPage";
export { CategoryPage } from "./CategoryPage";
export { HomePage } from "./HomePage";
export { ProductPage } from "./ProductPage";
