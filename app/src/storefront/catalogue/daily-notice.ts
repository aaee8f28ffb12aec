// The purchase notice opens by itself once per calendar day. The day of the last
// showing is kept in local storage; where storage cannot be used, it is kept for
// the page's lifetime instead, so the notice neither fails nor nags.

export const NOTICE_LAST_SHOWN_KEY = "morvik_announcement_last_shown";

/** The local calendar date as "YYYY-MM-DD". */
export function localDateText(date: Date): string {
  const pad = (value: number) => String(value).padStart(2, "0");
  return `${date.getFullYear()}-${pad(date.getMonth() + 1)}-${pad(date.getDate())}`;
}

export type NoticeStorage = Pick<Storage, "getItem" | "setItem">;

export interface NoticeDiary {
  /** True when the notice has not been shown today; records today's showing. */
  claim(today: string): boolean;
  markShown(today: string): void;
}

export function createNoticeDiary(storage: () => NoticeStorage | null | undefined): NoticeDiary {
  let shownInThisPage: string | null = null;

  const markShown = (today: string) => {
    shownInThisPage = today;
    try {
      storage()?.setItem(NOTICE_LAST_SHOWN_KEY, today);
    } catch {
      // Remembered for this page only.
    }
  };

  return {
    markShown,
    claim(today) {
      let stored: string | null = null;
      try {
        stored = storage()?.getItem(NOTICE_LAST_SHOWN_KEY) ?? null;
      } catch {
        // Unreadable storage: only this page's memory counts.
      }
      if (stored === today || shownInThisPage === today) return false;
      markShown(today);
      return true;
    },
  };
}

export const noticeDiary = createNoticeDiary(() => window.localStorage);
