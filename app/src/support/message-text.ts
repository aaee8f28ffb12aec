import { EmojiCatalog } from "./emoji-catalog";

// Chat texts arrive with the agents' chat platform's marks: mentions such as
// "@_user_12" or "@_all", and emoticon codes such as "[微笑]".

export type MessagePart =
  { kind: "text"; text: string } | { kind: "emoticon"; code: string; image?: string; unicode?: string };

const MENTION = /@_(?:user_\d+|all)\b/g;
const BLANK_RUN = /[ \t]{2,}/g;
const BRACKETED = /\[([^[\]]{1,8})\]/gu;

/** Drops mention marks; a text without "@" is left exactly as it is. */
export function cleanMessageText(text: string): string {
  if (!text.includes("@")) return text;
  return text.replace(MENTION, "").replace(BLANK_RUN, " ").trim();
}

/** Text and emoticon parts in order; a bracketed name outside the catalogue stays text. */
export function splitMessageText(text: string): MessagePart[] {
  const parts: MessagePart[] = [];
  const addText = (piece: string) => {
    if (!piece) return;
    const last = parts[parts.length - 1];
    if (last?.kind === "text") last.text += piece;
    else parts.push({ kind: "text", text: piece });
  };

  const cleaned = cleanMessageText(text);
  let from = 0;
  for (const match of cleaned.matchAll(BRACKETED)) {
    const entry = EmojiCatalog.get(match[1]!);
    if (!entry) continue;
    addText(cleaned.slice(from, match.index));
    parts.push({ kind: "emoticon", ...entry });
    from = match.index + match[0].length;
  }
  addText(cleaned.slice(from));
  return parts;
}
