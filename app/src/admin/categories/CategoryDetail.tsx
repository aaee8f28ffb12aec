import { SortableContext, verticalListSortingStrategy } from "@dnd-kit/sortable";
import { useState } from "react";
import { toast } from "../../core/frame/toasts";
import { useTexts } from "../../core/i18n";
import { PlatformLogo } from "../../storefront";
import type { ConsoleCategory } from "../core/procedures";
import { useAdminRpc } from "../core/session-context";
import { errorText, inOrder, parseOverrides, UMBRELLA_CATEGORIES } from "./categories-model";
import type { CategoryDialog } from "./CategoriesPanel";
import { dragId } from "./drag";
import { NameFields, useNameTranslation, type Names } from "./NameFields";
import { OverrideEditor } from "./OverrideEditor";
import { SubcategoryRow } from "./SubcategoryRow";

export function CategoryDetail(props: {
  category: ConsoleCategory;
  categories: readonly ConsoleCategory[];
  subOrder: number[] | null;
  focusSubcategory: string | null;
  focusVariant?: number | null;
  /** The subcategory a logical variant is being dragged from, while one is. */
  variantDragFrom?: number | null;
  onFocusDone(): void;
  reload(): Promise<unknown>;
  onDeleted(): void;
  openDialog(dialog: CategoryDialog): void;
}) {
  const t = useTexts("admin");
  const rpc = useAdminRpc();
  const upsert = rpc.categories.upsertCategory.useMutation();
  const remove = rpc.categories.removeCategory.useMutation();
  const upsertSub = rpc.categories.upsertSubcategory.useMutation();
  const setContent = rpc.categories.setCategoryContent.useMutation();
  const { category } = props;
  const [names, setNames] = useState<Names>({
    labelZh: category.label_zh,
    labelEn: category.label_en,
    labelJa: category.label_ja,
    labelKo: category.label_ko,
  });
  const [icon, setIcon] = useState(category.icon);
  const [sort, setSort] = useState(String(category.sort_order));
  const [enabled, setEnabled] = useState(category.enabled);
  const [overrides, setOverrides] = useState(() => parseOverrides(category.content_override));
  const translateNames = useNameTranslation();
  const subs = inOrder(category.subcategories, props.subOrder);

  const fields = (flag: boolean) => ({
    id: category.id,
    code: category.code,
    ...names,
    icon,
    sortOrder: Number.parseInt(sort, 10) || 0,
    enabled: flag,
  });

  const flipEnabled = async () => {
    const next = !enabled;
    setEnabled(next);
    try {
      await upsert.mutateAsync({
        id: category.id,
        code: category.code,
        labelZh: category.label_zh,
        labelEn: category.label_en,
        icon: category.icon,
        sortOrder: category.sort_order,
        enabled: next,
      });
      toast.success(t(next ? "toastEnabledFrontend" : "toastDisabled"));
      await props.reload();
    } catch (error) {
      setEnabled(!next);
      toast.error(errorText(error, t("toastSaveFail")));
    }
  };

  const saveBasic = async () => {
    try {
      await upsert.mutateAsync(fields(enabled));
      toast.success(t("toastBasicSaved"));
      await props.reload();
    } catch (error) {
      toast.error(errorText(error, t("toastSaveFail")));
    }
  };

  const deleteCategory = async () => {
    if (!window.confirm(t("confirmDelCat", { name: names.labelZh || category.code }))) return;
    try {
      await remove.mutateAsync(category.id);
      props.onDeleted();
      await props.reload();
      toast.success(t("toastDeleted"));
    } catch (error) {
      toast.error(errorText(error, t("toastDeleteFail")));
    }
  };

  const newSubcategory = async () => {
    const code = window.prompt(t("promptSubCode"))?.trim();
    if (!code) return;
    try {
      await upsertSub.mutateAsync({
        categoryId: category.id,
        code,
        labelZh: code,
        labelEn: code,
        icon: null,
        sortOrder: category.subcategories.length + 1,
        enabled: true,
        autoRestock: false,
        restockThreshold: 0,
        restockQty: 0,
        sourcingMode: "pool",
      });
      toast.success(t("toastSubCreated"));
      await props.reload();
    } catch (error) {
      toast.error(errorText(error, t("toastCreateFail")));
    }
  };

  const saveOverride = async () => {
    try {
      await setContent.mutateAsync({ id: category.id, overrides });
      toast.success(t("toastOverrideSaved"));
      await props.reload();
    } catch (error) {
      toast.error(errorText(error, t("toastSaveFail")));
    }
  };

  return (
    <div className="cat-detail">
      <section className="admin-card">
        <div className="admin-card-head">
          <h3>
            {t("catLabelPrefix")}
            {t("labelSeparator")}
            {category.code}
          </h3>
          <button
            type="button"
            className="admin-button admin-button-danger"
            onClick={() => void deleteCategory()}
          >
            {t("delCategory")}
          </button>
        </div>
        <NameFields names={names} onChange={setNames} />
        <div className="cat-names">
          <label className="cat-field">
            {t("iconKeyField")}
            <span className="cat-icon-field">
              <input className="admin-input" value={icon} onChange={(e) => setIcon(e.target.value)} />
              <PlatformLogo code={category.code} icon={icon} size={36} />
            </span>
          </label>
          <label className="cat-field">
            {t("sortField")}
            <input
              className="admin-input"
              inputMode="numeric"
              value={sort}
              onChange={(e) => setSort(e.target.value)}
            />
          </label>
        </div>
        <label className="cat-switch">
          <input type="checkbox" role="switch" checked={enabled} onChange={() => void flipEnabled()} />
          {t("enableFrontend")}
        </label>
        <div className="cat-actions">
          <button
            type="button"
            className="admin-button admin-button-secondary"
            onClick={() => void translateNames(names, setNames)}
          >
            {t("aiTransNames")}
          </button>
          <button
            type="button"
            className="admin-button admin-button-primary"
            onClick={() => void saveBasic()}
          >
            {t("saveBasic")}
          </button>
        </div>
      </section>

      <section className="admin-card">
        <div className="admin-card-head">
          <h3>
            {t("subcatsLabel")} ({category.subcategories.length})
          </h3>
          <button
            type="button"
            className="admin-button admin-button-secondary"
            onClick={() => void newSubcategory()}
          >
            {t("newSubcat")}
          </button>
        </div>
        {subs.length === 0 ? (
          <p className="admin-empty">{t("noSubcats")}</p>
        ) : (
          <SortableContext
            items={subs.map((s) => dragId("sub", s.id))}
            strategy={verticalListSortingStrategy}
          >
            {subs.map((sub) => (
              <SubcategoryRow
                key={sub.id}
                sub={sub}
                category={category}
                categories={props.categories}
                focused={props.focusSubcategory === sub.code}
                focusVariant={props.focusSubcategory === sub.code ? props.focusVariant : null}
                variantDragFrom={props.variantDragFrom ?? null}
                onFocusDone={props.onFocusDone}
                reload={props.reload}
                openDialog={props.openDialog}
              />
            ))}
          </SortableContext>
        )}
      </section>

      <section className="admin-card">
        <div className="admin-card-head">
          <h3>{t("overrideWhole")}</h3>
        </div>
        {UMBRELLA_CATEGORIES.includes(category.code) ? (
          <p className="admin-muted">{t("overrideUmbrellaDisabled")}</p>
        ) : (
          <>
            <p className="admin-muted">{t("overrideHint")}</p>
            <OverrideEditor category={category.code} value={overrides} onChange={setOverrides} />
            <div className="cat-actions">
              <button
                type="button"
                className="admin-button admin-button-primary"
                onClick={() => void saveOverride()}
              >
                {t("saveOverride")}
              </button>
            </div>
          </>
        )}
      </section>
    </div>
  );
}
