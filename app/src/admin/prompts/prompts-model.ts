// The prompts panel's rules, kept apart from the screen.
import type { AiPrompt, PromptLocale } from "../core/procedures";
import type { ConsoleLanguage } from "../texts";

/** The version of a prompt the interface language edits. */
export function promptVersion(prompt: AiPrompt, language: ConsoleLanguage) {
  return language === "zh"
    ? { locale: "zh" as PromptLocale, content: prompt.content, isDefault: prompt.isDefault }
    : { locale: "en" as PromptLocale, content: prompt.contentEn, isDefault: prompt.isDefaultEn };
}

export function otherLocale(locale: PromptLocale): PromptLocale {
  return locale === "zh" ? "en" : "zh";
}

/** Pet prompts belong to the desktop pet's panel. */
export function editablePrompts(prompts: readonly AiPrompt[]): AiPrompt[] {
  return prompts.filter((prompt) => prompt.group !== "pet");
}

export interface ImgTransConfig {
  enabled: boolean;
  hasKey: boolean;
  keyMask: string;
  region: "intl" | "cn";
  detectModel: string;
  editModel: string;
  dryRun: boolean;
}

export interface ImgTransForm extends Omit<ImgTransConfig, "hasKey" | "keyMask"> {
  apiKey: string;
}

/** What saving sends: the key only when one was typed, trimmed. */
export function imgTransRequest(form: ImgTransForm) {
  const { apiKey, ...rest } = form;
  const key = apiKey.trim();
  return key ? { ...rest, apiKey: key } : rest;
}

export function imgTransConfigOf(body: Record<string, unknown> | null): ImgTransConfig | null {
  if (!body || typeof body.enabled !== "boolean") return null;
  return {
    enabled: body.enabled,
    hasKey: body.hasKey === true,
    keyMask: typeof body.keyMask === "string" ? body.keyMask : "",
    region: body.region === "cn" ? "cn" : "intl",
    detectModel: typeof body.detectModel === "string" ? body.detectModel : "",
    editModel: typeof body.editModel === "string" ? body.editModel : "",
    dryRun: body.dryRun === true,
  };
}

/** The error a plain endpoint's failure reply names, else the fallback. */
export function replyError(body: Record<string, unknown> | null, fallback: string): string {
  return body && typeof body.error === "string" && body.error ? body.error : fallback;
}
