// Placeholder until the catalogue screen lands.
export function HomePage() {
  return <div data-page="home" />;
}
