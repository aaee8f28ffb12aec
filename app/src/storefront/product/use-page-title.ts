import { useEffect } from "react";
import { PageTitleOverride } from "../../core/frame";

/** Shows the product title in the mobile header while the form is shown. */
export function usePageTitle(title: string | null | undefined): void {
  useEffect(() => {
    PageTitleOverride.set(title);
  }, [title]);
  useEffect(() => () => PageTitleOverride.clear(), []);
}
