import { useState } from "react";
import { toast } from "../../core/frame/toasts";
import { useLocale, useTexts } from "../../core/i18n";
import { useAdminRpc, useAdminSession } from "../core/session-context";
import { translate, translateToEnglishWithImages } from "../core/translation";
import { consoleLanguage } from "../texts";
import { errorText, type OverrideMap } from "./categories-model";

/** Segment by segment over the platform's base description: overridden ones are edited in Chinese and translated on leaving. */
export function OverrideEditor(props: {
  category: string;
  value: OverrideMap;
  onChange(next: OverrideMap): void;
}) {
  const t = useTexts("admin");
  const lang = consoleLanguage(useLocale().locale);
  const adminFetch = useAdminSession().fetch;
  const base = useAdminRpc().categories.baseSegments.useQuery({ category: props.category });
  const [translating, setTranslating] = useState<Record<string, boolean>>({});
  const segments = base.data?.segments ?? [];
  const { value, onChange } = props;

  if (base.isLoading) return <div className="admin-skeleton cat-override-skeleton" />;
  if (segments.length === 0) return <p className="admin-muted">{t("segNoBaseContent")}</p>;

  const translateSegment = async (id: string, zh: string) => {
    const text = zh.trim();
    if (!text) {
      onChange({ ...value, [id]: { zh, en: "", ja: "", ko: "" } });
      return;
    }
    setTranslating((s) => ({ ...s, [id]: true }));
    try {
      const [en, [ja, ko]] = await Promise.all([
        translateToEnglishWithImages(text, adminFetch),
        Promise.all([translate(text, "ja", adminFetch), translate(text, "ko", adminFetch)]),
      ]);
      onChange({ ...value, [id]: { zh, en, ja, ko } });
    } catch (error) {
      toast.error(errorText(error, t("toastTranslateFail")));
    } finally {
      setTranslating(({ [id]: _, ...rest }) => rest);
    }
  };

  return (
    <ol className="cat-segments">
      {segments.map((segment, index) => {
        const entry = value[segment.id];
        const shown = (lang === "zh" ? segment.zh : segment.en).replace(/\n/g, " ").slice(0, 70);
        return (
          <li key={segment.id} className="cat-segment">
            <div className="cat-segment-head">
              <span>
                {t("segParagraph", { num: index + 1 })}
                {t("labelSeparator")}
                {shown || t("segEmpty")}
              </span>
              <button
                type="button"
                className="admin-chip"
                aria-pressed={Boolean(entry)}
                onClick={() => {
                  if (entry)
                    onChange(Object.fromEntries(Object.entries(value).filter(([id]) => id !== segment.id)));
                  else onChange({ ...value, [segment.id]: { zh: segment.zh, en: segment.en } });
                }}
              >
                {t(entry ? "segOverriding" : "segOverrideThis")}
              </button>
            </div>
            {entry && (
              <>
                <textarea
                  className="admin-input cat-segment-text"
                  aria-label={t("segParagraph", { num: index + 1 })}
                  value={entry.zh}
                  rows={Math.max(3, entry.zh.split("\n").length + 1)}
                  onChange={(e) => onChange({ ...value, [segment.id]: { ...entry, zh: e.target.value } })}
                  onBlur={(e) => void translateSegment(segment.id, e.target.value)}
                />
                <p className="admin-muted cat-segment-en">
                  EN: {translating[segment.id] ? t("segTranslating") : entry.en || t("segEnAutoHint")}
                </p>
                {(entry.ja || entry.ko) && (
                  <p className="admin-muted cat-segment-en">
                    JA: {entry.ja || "—"} · KO: {entry.ko || "—"}
                  </p>
                )}
              </>
            )}
          </li>
        );
      })}
    </ol>
  );
}
