// The service counts days and hours in Asia/Shanghai, whatever the browser's zone.

/** Today's date in Shanghai, as a local midnight Date (for year, month and day). */
export function shanghaiToday(now: Date): Date {
  const text = new Intl.DateTimeFormat("en-CA", {
    timeZone: "Asia/Shanghai",
    year: "numeric",
    month: "2-digit",
    day: "2-digit",
  }).format(now);
  const [year, month, day] = text.split("-").map(Number) as [number, number, number];
  return new Date(year, month - 1, day);
}
