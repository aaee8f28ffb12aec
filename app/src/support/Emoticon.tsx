import { useState } from "react";
import { emoticonImageUrl, type EmojiEntry } from "./emoji-catalog";

const INLINE = "inline-block h-[1.25em] w-auto align-[-0.25em]";

/**
 * The platform's picture; the Unicode character when there is none or it
 * fails; else the bracketed code. `imageClassName` replaces the in-text sizing.
 */
export function Emoticon({ entry, imageClassName = INLINE }: { entry: EmojiEntry; imageClassName?: string }) {
  const [failed, setFailed] = useState(false);
  const src = entry.image ? emoticonImageUrl(entry.image) : null;
  if (src && !failed) {
    return (
      <img
        src={src}
        alt={entry.unicode ?? entry.code}
        title={entry.code}
        draggable={false}
        onError={() => setFailed(true)}
        className={imageClassName}
      />
    );
  }
  if (entry.unicode) return <span title={entry.code}>{entry.unicode}</span>;
  return <span data-code="">{`[${entry.code}]`}</span>;
}
