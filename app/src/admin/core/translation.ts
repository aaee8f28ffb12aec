// The console's translation service: text through the service's AI
// translation, with retries, and the pictures of Markdown text on request.
import { postJson } from "../../core/http";

type Fetch = typeof fetch;
export type TranslationTarget = "en" | "ja" | "ko";

/** Repairs "* text *" bold markers that translation breaks, until none is left. */
export function repairBold(text: string): string {
  let current = text;
  for (;;) {
    const next = current.replace(/\* \*(.+?)\* \*/g, (_, inner: string) => `**${inner.trim()}**`);
    if (next === current) return current;
    current = next;
  }
}

/** Every distinct image address of Markdown image syntax, in order. */
export function markdownImages(text: string): string[] {
  const seen = new Set<string>();
  for (const [, url] of text.matchAll(/!\[[^\]]*\]\(([^)\s]+)\)/g)) if (url) seen.add(url);
  return [...seen];
}

const sleep = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

/** Up to `attempts` tries, 600 ms then 1200 ms apart; raises the last failure. */
export async function translate(
  text: string,
  target: TranslationTarget,
  fetchImpl: Fetch,
  { attempts = 3, wait = sleep }: { attempts?: number; wait?: (ms: number) => Promise<unknown> } = {},
): Promise<string> {
  let failure: Error = new Error("Translate failed");
  for (let attempt = 0; attempt < attempts; attempt++) {
    try {
      const reply = await postJson("/api/admin/translate", { text, target }, {}, fetchImpl);
      const translated = reply.body?.translated;
      if (reply.ok && typeof translated === "string") return repairBold(translated);
      const error = reply.body?.error;
      failure = new Error(typeof error === "string" && error ? error : `Translate failed (${reply.status})`);
    } catch (error) {
      failure = error instanceof Error ? error : new Error("Translate failed");
    }
    if (attempt < attempts - 1) await wait(600 * 2 ** attempt);
  }
  throw failure;
}

/** English text whose pictures are swapped for translated ones where the service made them. */
export async function translateToEnglishWithImages(text: string, fetchImpl: Fetch): Promise<string> {
  let translated = await translate(text, "en", fetchImpl);
  for (const url of markdownImages(translated)) {
    try {
      const reply = await postJson("/api/admin/translate-image", { url, target: "en" }, {}, fetchImpl);
      if (reply.status === 400 && reply.body?.code === "disabled") break;
      const replaced = reply.body?.url;
      if (reply.ok && reply.body?.changed === true && typeof replaced === "string" && replaced !== url)
        translated = translated.split(url).join(replaced);
    } catch {
      // One picture that cannot be translated keeps its original.
    }
  }
  return translated;
}
