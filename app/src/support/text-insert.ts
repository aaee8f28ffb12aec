/** `insert` put in place of the selection start..end; the caret lands right after it. */
export function insertAtCaret(
  value: string,
  selectionStart: number | null,
  selectionEnd: number | null,
  insert: string,
): { value: string; caret: number } {
  const start = clamp(selectionStart ?? value.length, value.length);
  const end = Math.max(start, clamp(selectionEnd ?? start, value.length));
  return { value: value.slice(0, start) + insert + value.slice(end), caret: start + insert.length };
}

function clamp(position: number, length: number): number {
  return Math.min(Math.max(0, position), length);
}
