import { useState, type Ref } from "react";
import {
  EMOJI_PICKER_GROUPS,
  EmojiCatalog,
  emoticonImageUrl,
  pickerCodes,
  type EmojiPickerGroup,
} from "./emoji-catalog";
import { Emoticon } from "./Emoticon";

function GroupTab({ group, label }: { group: EmojiPickerGroup; label: string }) {
  const icon = EmojiCatalog.get(group.icon);
  const [failed, setFailed] = useState(false);
  const src = icon?.image ? emoticonImageUrl(icon.image) : null;
  if (src && !failed) return <img src={src} alt="" onError={() => setFailed(true)} className="size-5" />;
  return <span aria-hidden="true">{Array.from(label)[0]}</span>;
}

interface EmojiPickerProps {
  locale: string;
  onPick: (code: string) => void;
  ref?: Ref<HTMLDivElement>;
}

/** The emoticon panel above the chat input: a grid of the chosen group, the group tabs along the bottom. */
export function EmojiPicker({ locale, onPick, ref }: EmojiPickerProps) {
  const [selected, setSelected] = useState(EMOJI_PICKER_GROUPS[0]!.key);
  const group = EMOJI_PICKER_GROUPS.find((candidate) => candidate.key === selected)!;
  const labelOf = (candidate: EmojiPickerGroup) =>
    locale === "zh" ? candidate.label.zh : candidate.label.en;

  return (
    <div
      ref={ref}
      className="absolute right-2 bottom-full left-2 z-10 mb-2 flex max-h-[44vh] flex-col overflow-hidden rounded-xl border border-slate-200 bg-white shadow-lg dark:border-slate-700 dark:bg-slate-900"
    >
      <div
        role="tabpanel"
        aria-label={labelOf(group)}
        className="grid min-h-0 grid-cols-8 gap-1 overflow-y-auto p-2"
      >
        {pickerCodes(group).map((entry) => (
          <button
            key={entry.code}
            type="button"
            title={entry.code}
            aria-label={entry.code}
            // Keep the caret where it is in the input.
            onMouseDown={(event) => event.preventDefault()}
            onClick={() => onPick(entry.code)}
            className="flex aspect-square items-center justify-center overflow-hidden rounded-md text-xl hover:bg-slate-100 dark:hover:bg-slate-800 [&_[data-code]]:text-[10px] [&_[data-code]]:leading-tight"
          >
            <Emoticon entry={entry} imageClassName="size-7" />
          </button>
        ))}
      </div>
      <div
        role="tablist"
        className="flex shrink-0 gap-1 border-t border-slate-200 px-2 py-1 dark:border-slate-700"
      >
        {EMOJI_PICKER_GROUPS.map((candidate) => (
          <button
            key={candidate.key}
            type="button"
            role="tab"
            aria-selected={candidate.key === selected}
            aria-label={labelOf(candidate)}
            title={labelOf(candidate)}
            onMouseDown={(event) => event.preventDefault()}
            onClick={() => setSelected(candidate.key)}
            className={`flex size-8 items-center justify-center rounded-md text-sm ${
              candidate.key === selected
                ? "bg-slate-200 dark:bg-slate-700"
                : "hover:bg-slate-100 dark:hover:bg-slate-800"
            }`}
          >
            <GroupTab group={candidate} label={labelOf(candidate)} />
          </button>
        ))}
      </div>
    </div>
  );
}
