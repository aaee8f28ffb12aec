import { useLayoutEffect, useState, type RefObject } from "react";
import { clampPage, gridFit, pageCount, pageOf, type GridFit } from "../catalogue/paging";

const REMEASURE_AFTER_MS = [0, 250, 800];

/**
 * How many rows and columns of cards fit the desktop app's window below the
 * grid; measured again on resize, on size changes of the page and shortly
 * after mount (while fonts and the frame settle). Null until measured.
 */
function useGridFit(
  enabled: boolean,
  pageRef: RefObject<HTMLElement | null>,
  gridRef: RefObject<HTMLElement | null>,
) {
  const [fit, setFit] = useState<GridFit | null>(null);

  useLayoutEffect(() => {
    if (!enabled) return;
    const measure = () => {
      const grid = gridRef.current;
      if (!grid) return;
      const next = gridFit(window.innerWidth, window.innerHeight, grid.getBoundingClientRect().top);
      setFit((current) =>
        current && current.columns === next.columns && current.rows === next.rows ? current : next,
      );
    };
    measure();
    const timers = REMEASURE_AFTER_MS.map((ms) => setTimeout(measure, ms));
    window.addEventListener("resize", measure);
    const observer = typeof ResizeObserver === "undefined" ? null : new ResizeObserver(measure);
    if (pageRef.current) observer?.observe(pageRef.current);
    return () => {
      timers.forEach(clearTimeout);
      window.removeEventListener("resize", measure);
      observer?.disconnect();
    };
  }, [enabled, pageRef, gridRef]);

  return enabled ? fit : null;
}

export interface DesktopPaging<T> {
  /** The cards of the current page, or the whole list when not paging. */
  shown: T[];
  fit: GridFit | null;
  pageIndex: number;
  pages: number;
  setPageIndex: (index: number) => void;
}

export function useDesktopPaging<T>(
  enabled: boolean,
  items: readonly T[],
  pageRef: RefObject<HTMLElement | null>,
  gridRef: RefObject<HTMLElement | null>,
): DesktopPaging<T> {
  const fit = useGridFit(enabled, pageRef, gridRef);
  const [pageIndex, setPageIndex] = useState(0);
  const pageSize = fit ? fit.rows * fit.columns : items.length;
  const pages = fit ? pageCount(items.length, pageSize) : 1;

  // Fewer pages than before: back to the last one. Filters do not reset the page otherwise.
  const clamped = clampPage(pageIndex, pages);
  if (fit && clamped !== pageIndex) setPageIndex(clamped);

  return {
    shown: fit ? pageOf(items, clamped, pageSize) : [...items],
    fit,
    pageIndex: clamped,
    pages,
    setPageIndex,
  };
}
