// Version rules. Versions are dotted numbers; a piece is read from its leading
// digits so that "4-beta" still counts as 4, and a piece without any counts as 0.

function leadingInteger(piece: string): number | null {
  const digits = /^\d+/.exec(piece);
  return digits ? Number.parseInt(digits[0], 10) : null;
}

/** True when `a` is newer than `b`; missing pieces count as 0, so 1.7.4 equals 1.7.4.0. */
export function isNewerVersion(a: string | null | undefined, b: string | null | undefined): boolean {
  if (!a || !b) return false;
  const left = a.split(".").map((piece) => leadingInteger(piece) ?? 0);
  const right = b.split(".").map((piece) => leadingInteger(piece) ?? 0);
  for (let i = 0; i < Math.max(left.length, right.length); i++) {
    const x = left[i] ?? 0;
    const y = right[i] ?? 0;
    if (x !== y) return x > y;
  }
  return false;
}

/** Three numeric pieces ("2" → "2.0.0", "1.7.4.2" → "1.7.4"); "—" when empty; the text itself when it has no numbers. */
export function formatVersion(version: string | null | undefined): string {
  if (!version) return "—";
  const numbers = version
    .split(".")
    .map(leadingInteger)
    .filter((value): value is number => value !== null);
  if (numbers.length === 0) return version;
  while (numbers.length < 3) numbers.push(0);
  return numbers.slice(0, 3).join(".");
}
