import { DndContext, type DragEndEvent, type DragStartEvent } from "@dnd-kit/core";
import { SortableContext, verticalListSortingStrategy } from "@dnd-kit/sortable";
import { useEffect, useState } from "react";
import { toast } from "../../core/frame/toasts";
import { useLocale, useTexts } from "../../core/i18n";
import { PlatformLogo } from "../../storefront";
import { useAdminCategoryFocus } from "../core/AdminRouteProvider";
import type { ConsoleCategory, ConsoleSubcategory } from "../core/procedures";
import { useAdminRpc } from "../core/session-context";
import { consoleLanguage } from "../texts";
import { categoryName, errorText, moveItem, inOrder } from "./categories-model";
import { DemoteDialog, MoveSubcategoryDialog, PromoteDialog } from "./CategoryDialogs";
import { CategoryDetail } from "./CategoryDetail";
import { DirectModeCard } from "./DirectModeCard";
import { dragCollisions, dragId, DropZone, parseDragId, SortableRow, useDragSensors } from "./drag";
import { MoveVariantDialog } from "../variants/MoveVariantDialog";
import { bumpVariantsRevision } from "../variants/variants-revision";
import type { VariantToMove } from "../variants/VariantsSection";
import "./categories.css";

export type CategoryDialog =
  | { kind: "demote"; source: ConsoleCategory; targetId?: number }
  | { kind: "promote"; sub: ConsoleSubcategory }
  | { kind: "move-sub"; sub: ConsoleSubcategory; targetId?: number }
  | { kind: "move-var"; variant: VariantToMove; targetSubId?: number }
  | null;

export default function CategoriesPanel() {
  const t = useTexts("admin");
  const lang = consoleLanguage(useLocale().locale);
  const rpc = useAdminRpc();
  const list = rpc.categories.listAdmin.useQuery(undefined);
  const upsert = rpc.categories.upsertCategory.useMutation();
  const reorder = rpc.categories.reorderCategories.useMutation();
  const reorderSubs = rpc.categories.reorderSubcategories.useMutation();
  const { categoryFocus, clearCategoryFocus } = useAdminCategoryFocus();
  const [selectedId, setSelectedId] = useState<number | null>(null);
  const [order, setOrder] = useState<number[] | null>(null);
  const [subOrder, setSubOrder] = useState<Record<number, number[]>>({});
  const [dragging, setDragging] = useState<{ kind: string; id: number } | null>(null);
  const [dialog, setDialog] = useState<CategoryDialog>(null);
  const [focusSub, setFocusSub] = useState<string | null>(null);
  const [focusVariant, setFocusVariant] = useState<number | null>(null);
  const [variantDrag, setVariantDrag] = useState<(VariantToMove & { subcategoryId: number }) | null>(null);
  const sensors = useDragSensors();

  const stored = list.data ?? [];
  const categories = inOrder(stored, order);
  const selected = categories.find((c) => c.id === selectedId) ?? categories[0] ?? null;
  const reload = () => list.refetch();

  // Another panel asked for a category: select it once the list is here.
  useEffect(() => {
    if (!categoryFocus || !list.data) return;
    const match = list.data.find((c) => c.code === categoryFocus.categoryCode);
    if (match) setSelectedId(match.id);
    setFocusSub(categoryFocus.subcategoryCode ?? null);
    const variant = Number(categoryFocus.variantExternalId);
    setFocusVariant(categoryFocus.variantExternalId != null && Number.isFinite(variant) ? variant : null);
    clearCategoryFocus();
  }, [categoryFocus, list.data, clearCategoryFocus]);

  const createCategory = async () => {
    const code = window.prompt(t("promptCatCode"))?.trim();
    if (!code) return;
    try {
      const created = await upsert.mutateAsync({
        code,
        labelZh: code,
        labelEn: code,
        icon: "user-circle",
        sortOrder: stored.length + 1,
        enabled: true,
      });
      await reload();
      setSelectedId(created.id);
      toast.success(t("toastCatCreated"));
    } catch (error) {
      toast.error(errorText(error, t("toastCreateFail")));
    }
  };

  const toggleEnabled = async (category: ConsoleCategory) => {
    try {
      await upsert.mutateAsync({
        id: category.id,
        code: category.code,
        labelZh: category.label_zh,
        labelEn: category.label_en,
        icon: category.icon,
        sortOrder: category.sort_order,
        enabled: !category.enabled,
      });
      toast.success(t(category.enabled ? "toastDisabled" : "toastEnabled"));
      await reload();
    } catch (error) {
      toast.error(errorText(error, t("toastSaveFail")));
    }
  };

  const sendOrder = async (ids: number[]) => {
    setOrder(ids);
    try {
      await reorder.mutateAsync({ ids });
      await reload();
    } catch (error) {
      setOrder(null);
      toast.error(errorText(error, t("toastSaveFail")));
    }
  };

  const sendSubOrder = async (categoryId: number, ids: number[]) => {
    setSubOrder((current) => ({ ...current, [categoryId]: ids }));
    try {
      await reorderSubs.mutateAsync({ categoryId, ids });
      await reload();
    } catch (error) {
      toast.error(errorText(error, t("toastSaveFail")));
    } finally {
      setSubOrder(({ [categoryId]: _, ...rest }) => rest);
    }
  };

  const subcategory = (id: number) => stored.flatMap((c) => c.subcategories).find((s) => s.id === id);

  const onDragEnd = ({ active, over }: DragEndEvent) => {
    setDragging(null);
    setVariantDrag(null);
    if (!over) return;
    const from = parseDragId(active.id);
    const to = String(over.id);
    if (from.kind === "lv") {
      const variant = active.data.current?.variant as VariantToMove | undefined;
      const zone = parseDragId(to);
      const targetSubId = to.startsWith("movevar-sub:")
        ? zone.id
        : to.startsWith("movevar-cat:")
          ? stored.find((c) => c.id === zone.id)?.subcategories[0]?.id
          : undefined;
      if (variant && targetSubId !== undefined) setDialog({ kind: "move-var", variant, targetSubId });
      return;
    }
    if (from.kind === "cat") {
      const source = stored.find((c) => c.id === from.id);
      if (to.startsWith("demote:")) {
        if (source) setDialog({ kind: "demote", source, targetId: parseDragId(to).id });
        return;
      }
      const ids = categories.map((c) => c.id);
      const target = ids.indexOf(parseDragId(to).id);
      const start = ids.indexOf(from.id);
      if (target >= 0 && target !== start) void sendOrder(moveItem(ids, start, target));
      return;
    }
    const sub = subcategory(from.id);
    if (!sub) return;
    if (to === "promote") return setDialog({ kind: "promote", sub });
    if (to.startsWith("mergesub:")) {
      const targetId = parseDragId(to).id;
      // Its own category is no move at all.
      if (targetId !== sub.category_id) setDialog({ kind: "move-sub", sub, targetId });
      return;
    }
    const owner = stored.find((c) => c.id === sub.category_id);
    if (!owner) return;
    const ids = subOrder[owner.id] ?? owner.subcategories.map((s) => s.id);
    const target = ids.indexOf(parseDragId(to).id);
    const start = ids.indexOf(sub.id);
    if (target >= 0 && target !== start) void sendSubOrder(owner.id, moveItem(ids, start, target));
  };

  const onDragStart = ({ active }: DragStartEvent) => {
    setDragging(parseDragId(active.id));
    const data = active.data.current as { variant?: VariantToMove; subcategoryId?: number } | undefined;
    if (data?.variant && data.subcategoryId !== undefined)
      setVariantDrag({ ...data.variant, subcategoryId: data.subcategoryId });
  };
  const draggingCategory = dragging?.kind === "cat" && selected && dragging.id !== selected.id;
  const draggingSub = dragging?.kind === "sub";

  if (list.isLoading) return <div className="admin-skeleton cat-skeleton" />;

  return (
    <section className="admin-panel cat-panel" data-panel="categories">
      <header className="admin-panel-head">
        <div>
          <h2>{t("categoryMgmt")}</h2>
          <p className="admin-muted">{t("catSystemHint")}</p>
        </div>
      </header>
      <DirectModeCard />
      <DndContext
        sensors={sensors}
        collisionDetection={dragCollisions}
        onDragStart={onDragStart}
        onDragEnd={onDragEnd}
        onDragCancel={() => {
          setDragging(null);
          setVariantDrag(null);
        }}
      >
        <div className="cat-columns">
          <section className="admin-card cat-list">
            <div className="admin-card-head">
              <h3>{t("catList")}</h3>
              <button type="button" className="admin-button admin-button-secondary" onClick={createCategory}>
                {t("newCategory")}
              </button>
            </div>
            {draggingSub && (
              <DropZone id="promote" className="cat-zone cat-zone-promote">
                {t("catPromoteZone")}
              </DropZone>
            )}
            <SortableContext
              items={categories.map((c) => dragId("cat", c.id))}
              strategy={verticalListSortingStrategy}
            >
              {categories.map((category) => (
                <SortableRow
                  key={category.id}
                  id={dragId("cat", category.id)}
                  gripLabel={t("dragToReorder")}
                  className="cat-row"
                >
                  {(grip) => (
                    <div className="cat-row-inner" aria-current={category.id === selected?.id || undefined}>
                      {grip}
                      <button
                        type="button"
                        className="cat-row-main"
                        onClick={() => setSelectedId(category.id)}
                      >
                        <PlatformLogo code={category.code} icon={category.icon} size={32} />
                        <span>
                          <strong>{categoryName(category, lang)}</strong>
                          <span className="admin-muted">
                            {category.code} · {category.subcategories.length} {t("subcatsLabel")}
                          </span>
                        </span>
                      </button>
                      <button
                        type="button"
                        className="admin-chip cat-enable"
                        aria-pressed={category.enabled}
                        title={t(category.enabled ? "clickDisable" : "clickEnable")}
                        onClick={() => void toggleEnabled(category)}
                      >
                        {t(category.enabled ? "catEnabledTag" : "catDisabledTag")}
                      </button>
                      <button
                        type="button"
                        className="admin-link"
                        title={t("catDemoteBtnHint")}
                        onClick={() => {
                          const first = stored.find((c) => c.id !== category.id);
                          setDialog({ kind: "demote", source: category, targetId: first?.id });
                        }}
                      >
                        {t("catDemoteBtn")}
                      </button>
                      {draggingSub && (
                        <DropZone id={`mergesub:${category.id}`} className="cat-zone cat-zone-slot">
                          {t("catMergeSubSlot")}
                        </DropZone>
                      )}
                      {variantDrag && category.subcategories.length > 0 && (
                        <DropZone id={`movevar-cat:${category.id}`} className="cat-zone cat-zone-slot">
                          {t("catMoveVarSlot")}
                        </DropZone>
                      )}
                    </div>
                  )}
                </SortableRow>
              ))}
            </SortableContext>
          </section>
          <div className="cat-detail-pane">
            {draggingCategory && selected && (
              <DropZone id={`demote:${selected.id}`} className="cat-zone cat-zone-demote">
                {t("catDemoteIntoPane", { name: categoryName(selected, lang) })}
              </DropZone>
            )}
            {selected ? (
              <CategoryDetail
                key={selected.id}
                category={selected}
                categories={stored}
                subOrder={subOrder[selected.id] ?? null}
                focusSubcategory={focusSub}
                focusVariant={focusVariant}
                variantDragFrom={variantDrag?.subcategoryId ?? null}
                onFocusDone={() => {
                  setFocusSub(null);
                  setFocusVariant(null);
                }}
                reload={reload}
                onDeleted={() => setSelectedId(null)}
                openDialog={setDialog}
              />
            ) : (
              <p className="admin-empty">{t("selectOrNew")}</p>
            )}
          </div>
        </div>
      </DndContext>
      {dialog?.kind === "demote" && (
        <DemoteDialog
          source={dialog.source}
          categories={stored}
          initialTarget={dialog.targetId}
          onClose={() => setDialog(null)}
          onDone={async (targetId) => {
            setOrder(null);
            await reload();
            setSelectedId(targetId);
          }}
        />
      )}
      {dialog?.kind === "promote" && (
        <PromoteDialog
          sub={dialog.sub}
          onClose={() => setDialog(null)}
          onDone={async (categoryId) => {
            setOrder(null);
            await reload();
            setSelectedId(categoryId);
          }}
        />
      )}
      {dialog?.kind === "move-var" && (
        <MoveVariantDialog
          variant={dialog.variant}
          categories={stored}
          initialTarget={dialog.targetSubId}
          onClose={() => setDialog(null)}
          onDone={async () => {
            bumpVariantsRevision();
            await reload();
          }}
        />
      )}
      {dialog?.kind === "move-sub" && (
        <MoveSubcategoryDialog
          sub={dialog.sub}
          categories={stored}
          initialTarget={dialog.targetId}
          onClose={() => setDialog(null)}
          onDone={async (targetId) => {
            await reload();
            setSelectedId(targetId);
          }}
        />
      )}
    </section>
  );
}
