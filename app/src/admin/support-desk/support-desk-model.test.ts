// @vitest-environment node
import { expect, it } from "vitest";
import { createTextFunction } from "../../core/i18n";
import zh from "../texts/zh";
import {
  MAX_IMAGE_BYTES,
  categoryOptions,
  faqForm,
  faqInput,
  imageFileProblem,
  testResultLine,
  tuningPatch,
} from "./support-desk-model";

const t = createTextFunction("zh", "admin", zh);

it("accepts pictures up to exactly 5 MB and nothing but images", () => {
  expect(imageFileProblem({ type: "image/png", size: MAX_IMAGE_BYTES })).toBeNull();
  expect(imageFileProblem({ type: "image/png", size: 5242881 })).toBe("supportImageTooLarge");
  expect(imageFileProblem({ type: "application/pdf", size: 10 })).toBe("supportImageInvalid");
});

it("sends the scope always and only the tuning fields that hold numbers", () => {
  const weights = { product: "1", guide: "", faq: "2.5", other: "x" };
  expect(tuningPatch({ scope: "full", topK: " ", minScore: "0.3", weights })).toEqual({
    scope: "full",
    minScore: 0.3,
    weights: { product: 1, faq: 2.5 },
  });
  expect(
    tuningPatch({
      scope: "curated",
      topK: "5",
      minScore: "",
      weights: { product: "", guide: "", faq: "", other: "" },
    }),
  ).toEqual({ scope: "curated", topK: 5 });
});

it("refuses a FAQ without Chinese texts and trims what it sends", () => {
  expect(faqInput({ ...faqForm(), questionEn: "Q", answerEn: "A" })).toBe("faqNeedZh");
  expect(
    faqInput({ ...faqForm(), questionZh: " 问 ", answerZh: "答", sortOrder: "abc", questionEn: "  " }),
  ).toEqual({
    category: null,
    questionZh: "问",
    answerZh: "答",
    questionEn: null,
    answerEn: null,
    sortOrder: 0,
    enabled: true,
  });
  expect(categoryOptions("旧分类", "en")[0]).toEqual({ value: "旧分类", label: "旧分类" });
});

it("words each channel's test result", () => {
  const cases = [
    [undefined, "未配置,已跳过"],
    [{ configured: true, ok: true, target: "system", detail: "" }, "✓ 已发送 → 已发往告警通知群"],
    [
      { configured: true, ok: false, target: "support", detail: "Unauthorized", code: 401 },
      "✗ 发送失败 → 告警群未填,已回落客服群 原因:Unauthorized(code=401)",
    ],
    [
      { configured: true, ok: false, target: "support", detail: "timeout", code: null },
      "✗ 发送失败 → 告警群未填,已回落客服群 原因:timeout",
    ],
  ] as const;
  for (const [result, line] of cases) expect(testResultLine(result, t)).toBe(line);
});
