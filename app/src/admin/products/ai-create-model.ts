// The AI-assisted creation's rules, apart from the screen: which matched
// sources start checked, the drafts made from them, the yuan line and the
// request that creates a draft.
import type { Segment } from "./products-model";
import { newSegmentId } from "./products-model";

export const AI_DEFAULT_RATE = 7.2;
export const EXAMPLES = [
  "Discord 2022 年老号,带邮箱",
  "Instagram 2018-2020 老号",
  "Gmail 美国 IP 注册邮箱",
  "Twitter/X 带粉丝号",
] as const;

export const exampleIntent = (example: string) => `上架一个 ${example} 商品,面向欧美买家`;

export interface CandidateSupplier {
  id: number;
  name: string;
  code: string;
}

export interface Candidate {
  idx: number;
  category: string;
  subcategory: string;
  labelZh: string;
  confidence: "high" | "mid" | "low";
  suppliers: CandidateSupplier[];
  existingProduct: { title: string } | null;
  variantCount: number;
  stock: number;
  costMin: number;
  costMax: number;
  reason: string;
  presetImage: string | null;
}

export type PictureSource = "preselect" | "ai" | "upload";

export interface DraftFields {
  titleZh: string;
  titleEn: string;
  segments: Segment[];
  keywords: string[];
  markupRatio: number;
  originRatio: number;
}

export interface Picture {
  source: PictureSource;
  generated: string[];
  picked: number;
  uploaded: string;
  prompt: string;
  loading: boolean;
}

export interface Draft {
  candidate: Candidate;
  supplierIndex: number;
  fields: DraftFields;
  picture: Picture;
  created: boolean;
  createdId: number | null;
}

const num = (v: unknown, fallback = 0) => (typeof v === "number" && Number.isFinite(v) ? v : fallback);
const str = (v: unknown) => (typeof v === "string" ? v : "");

/** A candidate as the match stream sends it; missing members become harmless defaults. */
export function readCandidate(raw: unknown, position: number): Candidate {
  const c = (raw ?? {}) as Record<string, unknown>;
  const confidence = c["confidence"] === "high" || c["confidence"] === "mid" ? c["confidence"] : "low";
  const existing = c["existingProduct"] as { title?: unknown } | null | undefined;
  return {
    idx: num(c["idx"], position),
    category: str(c["category"]),
    subcategory: str(c["subcategory"]),
    labelZh: str(c["labelZh"]) || str(c["subcategory"]),
    confidence,
    suppliers: Array.isArray(c["suppliers"])
      ? (c["suppliers"] as Record<string, unknown>[]).map((s) => ({
          id: num(s["id"]),
          name: str(s["name"]),
          code: str(s["code"]),
        }))
      : [],
    existingProduct: existing && typeof existing.title === "string" ? { title: existing.title } : null,
    variantCount: num(c["variantCount"]),
    stock: num(c["stock"]),
    costMin: num(c["costMin"]),
    costMax: num(c["costMax"]),
    reason: str(c["reason"]),
    presetImage: str(c["presetImage"]) || null,
  };
}

/**
 * The candidates that start checked: every high-confidence one without a
 * product; else the first without a product; else the first.
 */
export function preselect(candidates: readonly Candidate[]): Set<number> {
  const high = candidates.filter((c) => c.confidence === "high" && !c.existingProduct);
  if (high.length) return new Set(high.map((c) => c.idx));
  const free = candidates.find((c) => !c.existingProduct) ?? candidates[0];
  return new Set(free ? [free.idx] : []);
}

export const picturePrompt = (label: string) =>
  `为「${label}」生成电商商品主图:简洁深色科技风,居中平台图标视觉,方形构图,无文字水印。`;

export function newDraft(candidate: Candidate): Draft {
  return {
    candidate,
    supplierIndex: 0,
    fields: {
      titleZh: "",
      titleEn: "",
      segments: [{ id: newSegmentId(), zh: "", en: "" }],
      keywords: [],
      markupRatio: 2,
      originRatio: 3,
    },
    picture: {
      source: candidate.presetImage ? "preselect" : "ai",
      generated: [],
      picked: -1,
      uploaded: "",
      prompt: picturePrompt(candidate.labelZh),
      loading: false,
    },
    created: false,
    createdId: null,
  };
}

/** A draft's fields with what the generate stream sent for it. */
export function mergeDrafted(fields: DraftFields, raw: unknown): DraftFields {
  const d = (raw ?? {}) as Record<string, unknown>;
  const segments = Array.isArray(d["segments"])
    ? (d["segments"] as Record<string, unknown>[]).map((s) => ({
        id: str(s["id"]) || newSegmentId(),
        zh: str(s["zh"]),
        en: str(s["en"]),
      }))
    : [];
  return {
    ...fields,
    titleZh: str(d["titleZh"]) || fields.titleZh,
    titleEn: str(d["titleEn"]) || fields.titleEn,
    segments: segments.length ? segments : fields.segments,
    keywords: Array.isArray(d["keywords"])
      ? (d["keywords"] as unknown[]).filter((k): k is string => typeof k === "string" && k !== "")
      : fields.keywords,
  };
}

/** A ratio field's text as a number; what is not one becomes 0. */
export function ratioOf(text: string): number {
  const value = Number.parseFloat(text);
  return Number.isFinite(value) ? value : 0;
}

const yuan = (x: number) => `¥${x.toFixed(2)}`;

/** The yuan a draft sells for across its variants' costs, and its struck-through start price. */
export function draftPrices(candidate: Candidate, fields: DraftFields, rate: number) {
  return {
    low: yuan(candidate.costMin * fields.markupRatio * rate),
    high: yuan(candidate.costMax * fields.markupRatio * rate),
    struck: yuan(candidate.costMin * fields.originRatio * rate),
  };
}

/** The picture a draft would be created with, by its source; "" when none. */
export function chosenPicture(draft: Draft): string {
  const p = draft.picture;
  if (p.source === "ai") return p.picked >= 0 ? (p.generated[p.picked] ?? "") : "";
  if (p.source === "upload") return p.uploaded;
  return draft.candidate.presetImage ?? "";
}

export type CreateProblem = "aiNeedTitle" | "aiNeedPicture";

/** The `aiCreateProduct` input for a draft, or the first problem stopping it. */
export function createInput(draft: Draft) {
  const titleZh = draft.fields.titleZh.trim();
  if (!titleZh) return { problem: "aiNeedTitle" as CreateProblem };
  const image = chosenPicture(draft);
  if (!image) return { problem: "aiNeedPicture" as CreateProblem };
  const c = draft.candidate;
  const supplier = c.suppliers[draft.supplierIndex] ?? c.suppliers[0];
  return {
    input: {
      titleZh,
      titleEn: draft.fields.titleEn.trim() || null,
      image,
      segments: draft.fields.segments.map(({ id, zh, en }) => ({ id, zh, en })),
      keywords: draft.fields.keywords,
      markupRatio: draft.fields.markupRatio,
      originRatio: draft.fields.originRatio,
      binding: {
        supplierId: supplier?.id ?? 0,
        category: c.category,
        subcategory: c.subcategory || null,
        variantExternalId: null,
      },
    },
  };
}

/** Where the editor goes after a creation: the first draft left, else the result view. */
export function nextUncreated(drafts: readonly Draft[], from: number): number | null {
  for (let step = 1; step <= drafts.length; step++) {
    const at = (from + step) % drafts.length;
    if (!drafts[at]?.created) return at;
  }
  return null;
}

/** The live log's head for a match call: the first 400 characters of the prompt. */
export function matchLogHead(promptUser: string): string {
  const cut = promptUser.length > 400 ? promptUser.slice(0, 400) : promptUser;
  return `▸ 货源匹配中(MiniMax-M3 · 关思考链)\n${cut}…\n\n◂ `;
}
