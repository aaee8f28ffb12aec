// The storefront's pages beyond the home page, loaded on demand (see index.ts).
export { CategoriesPage } from "./CategoriesPage";
export { CategoryPage } from "./CategoryPage";
export { ProductPage } from "./ProductPage";
