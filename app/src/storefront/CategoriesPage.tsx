// Placeholder until the categories index screen lands.
export function CategoriesPage() {
  return <div data-page="categories" />;
}
