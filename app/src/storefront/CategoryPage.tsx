// Placeholder until the category screen lands.
export function CategoryPage() {
  return <div data-page="category" />;
}
