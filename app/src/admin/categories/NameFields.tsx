// The four names of a category or subcategory, and their AI translation.
import { toast } from "../../core/frame/toasts";
import { useTexts } from "../../core/i18n";
import { useAdminSession } from "../core/session-context";
import { translate } from "../core/translation";

export interface Names {
  labelZh: string;
  labelEn: string;
  labelJa: string;
  labelKo: string;
}

/** Fills en, ja and ko from the Chinese name, one request each, keeping what fails. */
export function useNameTranslation() {
  const t = useTexts("admin");
  const adminFetch = useAdminSession().fetch;
  return async (names: Names, set: (names: Names) => void) => {
    const zh = names.labelZh.trim();
    if (!zh) return toast.error(t("toastSaveFail"));
    try {
      const next = { ...names };
      for (const [target, field] of [
        ["en", "labelEn"],
        ["ja", "labelJa"],
        ["ko", "labelKo"],
      ] as const) {
        const text = await translate(zh, target, adminFetch, { attempts: 1 }).catch(() => "");
        if (text.trim()) next[field] = text.trim();
      }
      set(next);
      toast.success(t("aiTransDone"));
    } catch {
      toast.error(t("aiTransFail"));
    }
  };
}

export function NameFields(props: { names: Names; onChange(names: Names): void }) {
  const t = useTexts("admin");
  const field = (key: keyof Names, label: string, hint?: string) => (
    <label className="cat-field">
      {t(label)}
      <input
        className="admin-input"
        value={props.names[key]}
        placeholder={hint ? t(hint) : undefined}
        onChange={(e) => props.onChange({ ...props.names, [key]: e.target.value })}
      />
    </label>
  );
  return (
    <div className="cat-names">
      {field("labelZh", "nameZh")}
      {field("labelEn", "nameEn")}
      {field("labelJa", "nameJa", "i18nNameHint")}
      {field("labelKo", "nameKo", "i18nNameHint")}
    </div>
  );
}
