// The reconciliation export: every cell quoted, lines ended by CR LF, a
// byte-order mark first so spreadsheets read it as UTF-8.
import type { ReconcileRow } from "../core/procedures";

// A spreadsheet runs a cell that starts with one of these as a formula.
const FORMULA_START = /^[=+\-@\t\r]/;

/** One cell, quoted; text a spreadsheet would run as a formula is prefixed with an apostrophe. */
export function csvCell(value: string | number | null | undefined): string {
  let text = value === null || value === undefined ? "" : String(value);
  if (typeof value === "string" && FORMULA_START.test(text)) text = `'${text}`;
  return `"${text.replace(/"/g, '""')}"`;
}

export function csvText(
  header: readonly string[],
  rows: readonly (readonly (string | number | null | undefined)[])[],
) {
  return `\uFEFF${[header, ...rows].map((cells) => cells.map(csvCell).join(",")).join("\r\n")}`;
}

export interface ReconcileCsvTexts {
  header: readonly string[];
  time: (row: ReconcileRow) => string;
}

/** Order, product, channel, status, sell, cost, profit (raw numbers), supplier order, time as shown. */
export function reconcileCsv(rows: readonly ReconcileRow[], texts: ReconcileCsvTexts): string {
  return csvText(
    texts.header,
    rows.map((r) => [
      r.orderId,
      r.productTitle,
      r.paymentType,
      r.fulfillStatus ?? "",
      r.sellUsd,
      r.costUsd ?? "",
      r.profitUsd ?? "",
      r.accsPlatformOrder ?? "",
      texts.time(r),
    ]),
  );
}

/** "reconcile-" + today's date (UTC) + ".csv". */
export function reconcileFileName(now: Date): string {
  return `reconcile-${now.toISOString().slice(0, 10)}.csv`;
}

/** Reads an export back: the cells of each line (for checking what was written). */
export function parseCsv(text: string): string[][] {
  const body = text.startsWith("\uFEFF") ? text.slice(1) : text;
  const rows: string[][] = [];
  let row: string[] = [];
  let cell = "";
  let quoted = false;
  for (let i = 0; i < body.length; i++) {
    const c = body[i];
    if (quoted) {
      if (c === '"' && body[i + 1] === '"') {
        cell += '"';
        i++;
      } else if (c === '"') quoted = false;
      else cell += c;
    } else if (c === '"') quoted = true;
    else if (c === ",") {
      row.push(cell);
      cell = "";
    } else if (c === "\r" && body[i + 1] === "\n") {
      row.push(cell);
      rows.push(row);
      row = [];
      cell = "";
      i++;
    } else cell += c;
  }
  row.push(cell);
  rows.push(row);
  return rows;
}
