// Paging of the card grid in the desktop app, where the window does not scroll:
// as many rows as fit below the grid, as many columns as the width allows.

/** Height of one card row including the gap. */
export const ROW_HEIGHT_PX = 180;
/** Room kept below the grid for the pager. */
export const PAGER_ROOM_PX = 64;

export function columnsForWidth(windowWidth: number): number {
  if (windowWidth >= 1280) return 5;
  if (windowWidth >= 1024) return 4;
  if (windowWidth >= 640) return 3;
  return 2;
}

export function rowsForHeight(windowHeight: number, gridTop: number): number {
  return Math.max(1, Math.floor((windowHeight - gridTop - PAGER_ROOM_PX) / ROW_HEIGHT_PX));
}

export interface GridFit {
  columns: number;
  rows: number;
}

export function gridFit(windowWidth: number, windowHeight: number, gridTop: number): GridFit {
  return { columns: columnsForWidth(windowWidth), rows: rowsForHeight(windowHeight, gridTop) };
}

export function pageCount(itemCount: number, pageSize: number): number {
  return Math.max(1, Math.ceil(itemCount / pageSize));
}

/** A page index beyond the last page is pulled back to the last page. */
export function clampPage(pageIndex: number, pages: number): number {
  return Math.max(0, Math.min(pageIndex, pages - 1));
}

export function pageOf<T>(items: readonly T[], pageIndex: number, pageSize: number): T[] {
  return items.slice(pageIndex * pageSize, (pageIndex + 1) * pageSize);
}
