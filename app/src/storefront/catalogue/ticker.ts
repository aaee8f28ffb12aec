// The recent purchases ticker: the list is repeated so that the strip is always
// wider than the view, and an even number of times so that scrolling it by half
// its width lands on an identical picture.

export function tickerRepeat(entryCount: number): number {
  return Math.max(2, Math.ceil(16 / entryCount) * 2);
}

/** Seconds for one run over the whole strip. */
export function tickerDurationSeconds(entryCount: number, repeat: number): number {
  return Math.max(10, ((entryCount * repeat) / 2) * 1.4);
}

/** The part of the e-mail before "@"; null when there is nothing to show. */
export function customerName(email: string | null | undefined): string | null {
  const name = (email ?? "").split("@")[0] ?? "";
  return name === "" ? null : name;
}
