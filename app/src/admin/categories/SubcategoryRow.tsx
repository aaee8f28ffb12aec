import { useEffect, useRef, useState } from "react";
import { toast } from "../../core/frame/toasts";
import { useLocale, useTexts } from "../../core/i18n";
import type { ConsoleCategory, ConsoleSubcategory, SupplierLink } from "../core/procedures";
import { useAdminRpc } from "../core/session-context";
import { consoleLanguage } from "../texts";
import {
  categoryName,
  errorText,
  hasOverride,
  isBuyAccsReference,
  linkSummary,
  overridePreview,
  parseOverrides,
  subcategorySave,
  subcategoryUpsert,
  type SubcategoryForm,
} from "./categories-model";
import { BuyAccsTreePicker } from "./BuyAccsTreePicker";
import type { CategoryDialog } from "./CategoriesPanel";
import { NameFields, useNameTranslation, type Names } from "./NameFields";
import { dragId, DropZone, SortableRow } from "./drag";
import { OverrideEditor } from "./OverrideEditor";
import { VariantsSection } from "../variants/VariantsSection";

type Section = "supplier" | "content" | "variants" | "edit" | null;

export function SubcategoryRow(props: {
  sub: ConsoleSubcategory;
  category: ConsoleCategory;
  categories: readonly ConsoleCategory[];
  focused: boolean;
  focusVariant?: number | null;
  variantDragFrom?: number | null;
  onFocusDone(): void;
  reload(): Promise<unknown>;
  openDialog(dialog: CategoryDialog): void;
}) {
  const t = useTexts("admin");
  const lang = consoleLanguage(useLocale().locale);
  const rpc = useAdminRpc();
  const suppliers = rpc.suppliers.list.useQuery(undefined, { staleTime: 60_000 });
  const upsert = rpc.categories.upsertSubcategory.useMutation();
  const remove = rpc.categories.removeSubcategory.useMutation();
  const { sub } = props;
  const [section, setSection] = useState<Section>(null);
  const [mode, setMode] = useState(sub.sourcing_mode === "direct" ? "direct" : "pool");
  const [highlight, setHighlight] = useState(false);
  const rowRef = useRef<HTMLDivElement>(null);
  const links = linkSummary(sub.supplier_links, suppliers.data ?? []);
  const preview = overridePreview(sub.content_override, lang);

  // Asked for by another panel: bring the row into view and mark it a moment.
  // With a variant named, its section opens and takes the focus over.
  const { focused, focusVariant, onFocusDone } = props;
  const [variantFocus, setVariantFocus] = useState<number | null>(null);
  useEffect(() => {
    if (!focused) return;
    rowRef.current?.scrollIntoView?.({ behavior: "smooth", block: "center" });
    if (focusVariant != null && Number.isFinite(Number(focusVariant))) {
      setSection("variants");
      setVariantFocus(Number(focusVariant));
    } else setHighlight(true);
    onFocusDone();
  }, [focused, focusVariant, onFocusDone]);
  useEffect(() => {
    if (!highlight) return;
    const timer = setTimeout(() => setHighlight(false), 1800);
    return () => clearTimeout(timer);
  }, [highlight]);

  const flipMode = async () => {
    const next = mode === "direct" ? "pool" : "direct";
    setMode(next);
    try {
      await upsert.mutateAsync(subcategoryUpsert(sub, { sourcingMode: next }));
      toast.success(t("toastSaved"));
      await props.reload();
    } catch (error) {
      setMode(mode);
      toast.error(errorText(error, t("toastSaveFail")));
    }
  };

  const deleteSub = async () => {
    if (!window.confirm(t("confirmDelSub", { name: categoryName(sub, lang) }))) return;
    try {
      await remove.mutateAsync(sub.id);
      toast.success(t("toastDeleted"));
      await props.reload();
    } catch (error) {
      toast.error(errorText(error, t("toastDeleteFail")));
    }
  };

  const tab = (key: Exclude<Section, null>, label: string) => (
    <button
      type="button"
      className="admin-chip"
      aria-pressed={section === key}
      onClick={() => setSection(section === key ? null : key)}
    >
      {t(label)}
    </button>
  );

  return (
    <SortableRow id={dragId("sub", sub.id)} gripLabel={t("dragToReorder")} className="cat-sub">
      {(grip) => (
        <div
          ref={rowRef}
          className="cat-sub-inner"
          data-highlight={highlight || undefined}
          data-code={sub.code}
        >
          {props.variantDragFrom != null && props.variantDragFrom !== sub.id && (
            <DropZone id={`movevar-sub:${sub.id}`} className="cat-zone cat-zone-slot">
              {t("catMoveVarSlot")}
            </DropZone>
          )}
          <div className="cat-sub-summary">
            {grip}
            <button
              type="button"
              className="admin-chip cat-mode"
              data-mode={mode}
              title={t("sourcingModeHint")}
              onClick={() => void flipMode()}
            >
              {t(mode === "direct" ? "sourcingModeDirectTag" : "sourcingModePoolTag")}
            </button>
            <span className="cat-sub-title">
              <strong>{categoryName(sub, lang)}</strong> <span className="admin-muted">{sub.code}</span>
              {!sub.enabled && <span className="admin-negative-text"> {t("disabledTag")}</span>}
              {hasOverride(sub.content_override) && (
                <span className="cat-content-tag">{t("contentTag")}</span>
              )}
              <span className="admin-muted cat-sub-links">{links || t("noSupplierLinked")}</span>
              {preview && <span className="admin-muted cat-sub-preview">{preview}</span>}
            </span>
            <span className="cat-sub-actions">
              {tab("supplier", "tabSupplier")}
              {tab("content", "contentTag")}
              {tab("variants", "tabVariants")}
              {tab("edit", "tabEdit")}
              <button
                type="button"
                className="admin-link"
                onClick={() => {
                  const first = props.categories.find((c) => c.id !== sub.category_id);
                  props.openDialog({ kind: "move-sub", sub, targetId: first?.id });
                }}
              >
                {t("catMoveSubBtn")}
              </button>
              <button
                type="button"
                className="admin-link"
                onClick={() => props.openDialog({ kind: "promote", sub })}
              >
                {t("catPromoteBtn")}
              </button>
              <button
                type="button"
                className="admin-link admin-negative-text"
                onClick={() => void deleteSub()}
              >
                {t("deleteBtn")}
              </button>
            </span>
          </div>
          {section === "edit" && (
            <EditSection
              sub={sub}
              category={props.category}
              mode={mode}
              reload={props.reload}
              onClose={() => setSection(null)}
            />
          )}
          {section === "supplier" && <SupplierSection sub={sub} reload={props.reload} />}
          {section === "variants" && (
            <VariantsSection
              category={props.category.code}
              sub={sub}
              focusExternalId={variantFocus}
              onFocusDone={() => setVariantFocus(null)}
              openMove={(variant) => props.openDialog({ kind: "move-var", variant })}
            />
          )}
          {section === "content" && (
            <ContentSection sub={sub} category={props.category} reload={props.reload} />
          )}
        </div>
      )}
    </SortableRow>
  );
}

function EditSection(props: {
  sub: ConsoleSubcategory;
  category: ConsoleCategory;
  mode: string;
  reload(): Promise<unknown>;
  onClose(): void;
}) {
  const t = useTexts("admin");
  const rpc = useAdminRpc();
  const rules = rpc.settings.getMinOrderRules.useQuery(undefined);
  const upsert = rpc.categories.upsertSubcategory.useMutation();
  const setRule = rpc.settings.setMinOrderRule.useMutation();
  const { sub } = props;
  const rule = rules.data?.[`${props.category.code}:${sub.code}`];
  const [form, setForm] = useState<SubcategoryForm>({
    labelZh: sub.label_zh,
    labelEn: sub.label_en,
    labelJa: sub.label_ja,
    labelKo: sub.label_ko,
    icon: sub.icon ?? "",
    enabled: sub.enabled,
    autoRestock: sub.auto_restock,
    restockThreshold: String(sub.restock_threshold),
    restockQty: String(sub.restock_qty),
    minOrder: String(rule?.min ?? 1),
    step: String(rule?.step ?? 1),
  });
  const translateNames = useNameTranslation();

  // The rule map may arrive after the section opened.
  useEffect(() => {
    if (rule) setForm((f) => ({ ...f, minOrder: String(rule.min), step: String(rule.step) }));
  }, [rule?.min, rule?.step]); // eslint-disable-line react-hooks/exhaustive-deps

  const flipEnabled = async () => {
    const next = !form.enabled;
    setForm({ ...form, enabled: next });
    try {
      await upsert.mutateAsync(subcategoryUpsert({ ...sub, sourcing_mode: props.mode }, { enabled: next }));
      toast.success(t(next ? "toastEnabled" : "toastDisabled"));
      await props.reload();
    } catch (error) {
      setForm((f) => ({ ...f, enabled: !next }));
      toast.error(errorText(error, t("toastSaveFail")));
    }
  };

  const save = async () => {
    const { upsert: fields, minOrder } = subcategorySave({ ...sub, sourcing_mode: props.mode }, form);
    try {
      await upsert.mutateAsync(fields);
      await setRule.mutateAsync({ category: props.category.code, subcategory: sub.code, ...minOrder });
      await rules.refetch();
      toast.success(t("toastSaved"));
      props.onClose();
      await props.reload();
    } catch (error) {
      toast.error(errorText(error, t("toastSaveFail")));
    }
  };

  const number = (key: keyof SubcategoryForm, label: string, disabled = false) => (
    <label className="cat-field">
      {t(label)}
      <input
        className="admin-input"
        type="number"
        disabled={disabled}
        value={String(form[key])}
        onChange={(e) => setForm({ ...form, [key]: e.target.value })}
      />
    </label>
  );

  return (
    <div className="cat-section">
      <NameFields names={form} onChange={(names: Names) => setForm({ ...form, ...names })} />
      <label className="cat-field">
        {t("iconKeyInherit")}
        <input
          className="admin-input"
          value={form.icon}
          onChange={(e) => setForm({ ...form, icon: e.target.value })}
        />
      </label>
      <p className="admin-muted">{t("sourcingModeRowHint")}</p>
      <label className="cat-switch">
        <input
          type="checkbox"
          checked={form.autoRestock}
          onChange={() => setForm({ ...form, autoRestock: !form.autoRestock })}
        />
        <span>
          {t("autoRestock")} <span className="admin-muted">{t("autoRestockHint")}</span>
        </span>
      </label>
      <div className="cat-names">
        {number("restockThreshold", "restockThreshold", !form.autoRestock)}
        {number("restockQty", "restockQty", !form.autoRestock)}
      </div>
      <h4 className="cat-subhead">{t("minOrderTitle")}</h4>
      <p className="admin-muted">{t("minOrderRowHint")}</p>
      <div className="cat-names">
        {number("minOrder", "minOrderQty")}
        {number("step", "orderStep")}
      </div>
      <label className="cat-switch">
        <input type="checkbox" role="switch" checked={form.enabled} onChange={() => void flipEnabled()} />
        {t("enableBtn")}
      </label>
      <div className="cat-actions">
        <button
          type="button"
          className="admin-button admin-button-secondary"
          onClick={() => void translateNames(form, (names) => setForm((f) => ({ ...f, ...names })))}
        >
          {t("aiTransNames")}
        </button>
        <button type="button" className="admin-button admin-button-primary" onClick={() => void save()}>
          {t("saveBtn")}
        </button>
      </div>
    </div>
  );
}

function SupplierSection(props: { sub: ConsoleSubcategory; reload(): Promise<unknown> }) {
  const t = useTexts("admin");
  const rpc = useAdminRpc();
  const suppliers = rpc.suppliers.list.useQuery(undefined, { staleTime: 60_000 }).data ?? [];
  const setLink = rpc.categories.setSupplierLink.useMutation();
  const removeLink = rpc.categories.removeSupplierLink.useMutation();
  const [supplierId, setSupplierId] = useState<number | undefined>(undefined);
  const [value, setValue] = useState("");
  const [picker, setPicker] = useState<((reference: string) => void) | null>(null);
  const chosen = supplierId ?? suppliers[0]?.id;
  const isBuyAccs = (id: number | undefined) => suppliers.find((s) => s.id === id)?.code === "buyaccs";

  const save = async (id: number, reference: string, enabled: boolean, success: string, failure: string) => {
    if (isBuyAccs(id) && !isBuyAccsReference(reference)) {
      toast.error(t("buyaccsLinkInvalid"));
      return false;
    }
    try {
      await setLink.mutateAsync({
        subcategoryId: props.sub.id,
        supplierId: id,
        externalCatId: reference.trim() || null,
        enabled,
      });
      toast.success(t(success));
      await props.reload();
      return true;
    } catch (error) {
      toast.error(errorText(error, t(failure)));
      return false;
    }
  };

  const unlink = async (link: SupplierLink) => {
    try {
      await removeLink.mutateAsync(link.id);
      await props.reload();
    } catch (error) {
      toast.error(errorText(error, t("toastDeleteFail")));
    }
  };

  const treeButton = (onPick: (reference: string) => void) => (
    <button
      type="button"
      className="admin-button admin-button-secondary"
      title={t("treePickerOpen")}
      aria-label={t("treePickerOpen")}
      onClick={() => setPicker(() => onPick)}
    >
      🌳
    </button>
  );

  return (
    <div className="cat-section">
      {props.sub.supplier_links.map((link) => (
        <div key={link.id} className="cat-link">
          <span>{suppliers.find((s) => s.id === link.supplier_id)?.name ?? `#${link.supplier_id}`}</span>
          <input
            className="admin-input"
            aria-label={t("supplierCatIdPlaceholder")}
            defaultValue={link.external_cat_id ?? ""}
            placeholder={
              isBuyAccs(link.supplier_id) ? t("buyaccsLinkPlaceholder") : t("supplierCatIdPlaceholder")
            }
            onBlur={(e) => {
              if (e.target.value !== (link.external_cat_id ?? ""))
                void save(link.supplier_id, e.target.value, link.enabled, "toastUpdated", "toastSaveFail");
            }}
          />
          {isBuyAccs(link.supplier_id) &&
            treeButton(
              (reference) =>
                void save(link.supplier_id, reference, link.enabled, "toastUpdated", "toastSaveFail"),
            )}
          <button type="button" className="admin-link" onClick={() => void unlink(link)}>
            {t("unlinkBtn")}
          </button>
        </div>
      ))}
      <div className="cat-link">
        <select
          className="admin-input"
          aria-label={t("tabSupplier")}
          value={chosen ?? ""}
          onChange={(e) => setSupplierId(Number(e.target.value))}
        >
          {suppliers.map((s) => (
            <option key={s.id} value={s.id}>
              {s.name}
            </option>
          ))}
        </select>
        <input
          className="admin-input"
          aria-label={t("supplierCatIdPlaceholder")}
          value={value}
          placeholder={isBuyAccs(chosen) ? t("buyaccsLinkPlaceholder") : t("supplierCatIdPlaceholder")}
          onChange={(e) => setValue(e.target.value)}
        />
        {isBuyAccs(chosen) && treeButton(setValue)}
        <button
          type="button"
          className="admin-button admin-button-primary"
          disabled={chosen === undefined}
          onClick={async () => {
            if (chosen !== undefined && (await save(chosen, value, true, "toastLinked", "toastLinkFail")))
              setValue("");
          }}
        >
          {t("linkBtn")}
        </button>
      </div>
      {picker && (
        <BuyAccsTreePicker
          onPick={(reference) => {
            picker(reference);
            setPicker(null);
          }}
          onClose={() => setPicker(null)}
        />
      )}
    </div>
  );
}

function ContentSection(props: {
  sub: ConsoleSubcategory;
  category: ConsoleCategory;
  reload(): Promise<unknown>;
}) {
  const t = useTexts("admin");
  const setContent = useAdminRpc().categories.setSubcategoryContent.useMutation();
  const [overrides, setOverrides] = useState(() => parseOverrides(props.sub.content_override));
  const save = async () => {
    try {
      await setContent.mutateAsync({ id: props.sub.id, overrides });
      toast.success(t("toastSubContentSaved"));
      await props.reload();
    } catch (error) {
      toast.error(errorText(error, t("toastSaveFail")));
    }
  };
  return (
    <div className="cat-section">
      <p className="admin-muted">{t("subOverrideHint")}</p>
      <OverrideEditor category={props.category.code} value={overrides} onChange={setOverrides} />
      <div className="cat-actions">
        <button type="button" className="admin-button admin-button-primary" onClick={() => void save()}>
          {t("saveSubContent")}
        </button>
      </div>
    </div>
  );
}
