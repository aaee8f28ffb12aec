import { mutation, query } from "../../../core/rpc";

export interface AiPrompt {
  feature: string;
  group: string;
  labelZh: string;
  labelEn: string;
  content: string;
  contentEn: string;
  isDefault: boolean;
  isDefaultEn: boolean;
}

export type PromptLocale = "zh" | "en";

/** A skill file: text with its content, or binary bytes fetched from `url`. */
export interface SkillFile {
  path: string;
  type: "text" | "binary";
  content?: string;
  url?: string;
  mime?: string;
  size?: number;
}

export interface SkillSummary {
  slug: string;
  name: string;
  description: string;
  updatedAt?: number;
}

export interface SkillDetail extends SkillSummary {
  instructions: string;
  files: SkillFile[];
}

export interface SkillFields {
  slug?: string;
  name: string;
  description: string;
  instructions?: string;
  files?: SkillFile[];
}

export const prompts = {
  listPrompts: query<void, AiPrompt[]>("staff"),
  setPrompt: mutation<{ feature: string; content: string; locale: PromptLocale }, unknown>("staff"),
  resetPrompt: mutation<{ feature: string; locale: PromptLocale }, unknown>("staff"),
  listSkills: query<void, SkillSummary[]>("staff"),
  getSkill: query<{ slug: string }, SkillDetail>("staff"),
  upsertSkill: mutation<SkillFields, { slug: string }>("staff"),
  deleteSkill: mutation<{ slug: string }, unknown>("staff"),
  importSkill: mutation<{ text: string }, { slug: string }>("staff"),
  saveSkillFiles: mutation<{ slug: string; name: string; description: string; files: SkillFile[] }, unknown>(
    "staff",
  ),
};
