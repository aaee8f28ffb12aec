import * as Dialog from "@radix-ui/react-dialog";
import { useState, type ReactNode } from "react";
import { toast } from "../../core/frame/toasts";
import { postJson } from "../../core/http";
import { useLocale, useTexts } from "../../core/i18n";
import type { ConsoleCategory, ConsoleSubcategory } from "../core/procedures";
import { useAdminRpc, useAdminSession } from "../core/session-context";
import { consoleLanguage } from "../texts";
import {
  categoryName,
  deletePlanGroup,
  droppedLinkList,
  errorText,
  isValidCode,
  linkCount,
  planToSend,
  promotedCode,
  type PlanGroup,
} from "./categories-model";

export function CategoryDialog(props: {
  title: string;
  description?: string;
  onClose(): void;
  confirm: { label: string; disabled: boolean; run(): Promise<void> };
  children: ReactNode;
}) {
  const t = useTexts("admin");
  const [busy, setBusy] = useState(false);
  const run = async () => {
    setBusy(true);
    try {
      await props.confirm.run();
    } finally {
      setBusy(false);
    }
  };
  return (
    <Dialog.Root open onOpenChange={(open) => !open && props.onClose()}>
      <Dialog.Portal>
        <Dialog.Overlay className="admin-dialog-overlay" />
        <Dialog.Content className="admin-dialog cat-dialog">
          <Dialog.Title className="admin-dialog-title">{props.title}</Dialog.Title>
          <Dialog.Description className="admin-dialog-text">{props.description ?? ""}</Dialog.Description>
          {props.children}
          <div className="admin-dialog-actions">
            <button type="button" className="admin-button admin-button-secondary" onClick={props.onClose}>
              {t("dialogCancel")}
            </button>
            <button
              type="button"
              className="admin-button admin-button-primary"
              disabled={props.confirm.disabled || busy}
              onClick={() => void run()}
            >
              {props.confirm.label}
            </button>
          </div>
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}

function CategorySelect(props: {
  label: string;
  categories: readonly ConsoleCategory[];
  value: number | undefined;
  onChange(id: number): void;
}) {
  const lang = consoleLanguage(useLocale().locale);
  return (
    <label className="cat-field">
      {props.label}
      <select
        className="admin-input"
        value={props.value ?? ""}
        onChange={(event) => props.onChange(Number(event.target.value))}
      >
        {props.categories.map((c) => (
          <option key={c.id} value={c.id}>
            {categoryName(c, lang)} ({c.code})
          </option>
        ))}
      </select>
    </label>
  );
}

export function DemoteDialog(props: {
  source: ConsoleCategory;
  categories: readonly ConsoleCategory[];
  initialTarget?: number;
  onClose(): void;
  onDone(targetId: number): Promise<void>;
}) {
  const t = useTexts("admin");
  const merge = useAdminRpc().categories.mergeCategoryInto.useMutation();
  const others = props.categories.filter((c) => c.id !== props.source.id);
  const [target, setTarget] = useState(props.initialTarget ?? others[0]?.id);
  const [mode, setMode] = useState<"collapse" | "preserve">("collapse");
  const subs = props.source.subcategories.length;

  const run = async () => {
    if (target === undefined) return;
    try {
      const result = await merge.mutateAsync({
        sourceCategoryId: props.source.id,
        targetCategoryId: target,
        mode,
      });
      toast.success(t("catMergeDone", { subs: result.movedSubs, products: result.movedProducts }));
      if (result.droppedLinks.length > 0)
        toast.warning(
          t("catMergeDropped", { n: result.droppedLinks.length, list: droppedLinkList(result.droppedLinks) }),
          { duration: 12_000 },
        );
      props.onClose();
      await props.onDone(target);
    } catch (error) {
      toast.error(errorText(error, t("toastSaveFail")));
    }
  };

  return (
    <CategoryDialog
      title={`↓ ${t("catDemoteTitle")}`}
      description={t("catDemoteDesc")}
      onClose={props.onClose}
      confirm={{ label: t("catDemoteConfirm"), disabled: target === undefined, run }}
    >
      <CategorySelect
        label={t("catMergeTargetLabel")}
        categories={others}
        value={target}
        onChange={setTarget}
      />
      {subs > 1 && (
        <fieldset className="cat-choice">
          {(["collapse", "preserve"] as const).map((choice) => (
            <label key={choice}>
              <input
                type="radio"
                name="merge-mode"
                checked={mode === choice}
                onChange={() => setMode(choice)}
              />
              <span>
                <strong>{t(choice === "collapse" ? "catMergeModeCollapse" : "catMergeModePreserve")}</strong>
                <span className="admin-muted">
                  {t(choice === "collapse" ? "catMergeModeCollapseHint" : "catMergeModePreserveHint", {
                    prefix: props.source.code,
                  })}
                </span>
              </span>
            </label>
          ))}
        </fieldset>
      )}
      <p className="cat-facts">{t("catMergeFacts", { subs, links: linkCount(props.source) })}</p>
    </CategoryDialog>
  );
}

export function MoveSubcategoryDialog(props: {
  sub: ConsoleSubcategory;
  categories: readonly ConsoleCategory[];
  initialTarget?: number;
  onClose(): void;
  onDone(targetId: number): Promise<void>;
}) {
  const t = useTexts("admin");
  const move = useAdminRpc().categories.moveSubcategoryToCategory.useMutation();
  const others = props.categories.filter((c) => c.id !== props.sub.category_id);
  const [target, setTarget] = useState(props.initialTarget ?? others[0]?.id);

  const run = async () => {
    if (target === undefined) return;
    try {
      const result = await move.mutateAsync({ subcategoryId: props.sub.id, targetCategoryId: target });
      toast.success(t("catMoveSubDone", { n: result.movedProducts }));
      if (result.renamed)
        toast.warning(t("catMoveSubRenamed", { code: result.newCode }), { duration: 8_000 });
      props.onClose();
      await props.onDone(target);
    } catch (error) {
      toast.error(errorText(error, t("toastSaveFail")));
    }
  };

  return (
    <CategoryDialog
      title={`↘ ${t("catMoveSubTitle")}`}
      description={t("catMoveSubFacts")}
      onClose={props.onClose}
      confirm={{ label: t("catMoveSubConfirm"), disabled: target === undefined, run }}
    >
      <CategorySelect
        label={t("catMergeTargetLabel")}
        categories={others}
        value={target}
        onChange={setTarget}
      />
    </CategoryDialog>
  );
}

function planGroups(body: Record<string, unknown> | null): PlanGroup[] {
  const groups = Array.isArray(body?.groups) ? (body.groups as Record<string, unknown>[]) : [];
  return groups.map((g) => ({
    code: String(g.code ?? ""),
    labelZh: String(g.labelZh ?? ""),
    labelEn: String(g.labelEn ?? ""),
    externalIds: Array.isArray(g.externalIds) ? g.externalIds.map(Number) : [],
    count: Number(g.count ?? 0),
    sampleTitles: Array.isArray(g.sampleTitles) ? g.sampleTitles.map(String) : [],
  }));
}

export function PromoteDialog(props: {
  sub: ConsoleSubcategory;
  onClose(): void;
  onDone(id: number): Promise<void>;
}) {
  const t = useTexts("admin");
  const adminFetch = useAdminSession().fetch;
  const promote = useAdminRpc().categories.promoteSubcategory.useMutation();
  const [code, setCode] = useState(promotedCode(props.sub));
  const [labelZh, setLabelZh] = useState(props.sub.label_zh);
  const [labelEn, setLabelEn] = useState(props.sub.label_en);
  const [structure, setStructure] = useState<"single" | "groups">("single");
  const [groups, setGroups] = useState<PlanGroup[]>([]);
  const [planNote, setPlanNote] = useState("");
  const [planning, setPlanning] = useState(false);

  const runPlan = async () => {
    setPlanning(true);
    setPlanNote("");
    try {
      const reply = await postJson(
        "/api/admin/categories/plan-structure",
        { subcategoryId: props.sub.id },
        {},
        adminFetch,
      );
      if (!reply.ok) throw new Error(typeof reply.body?.error === "string" ? reply.body.error : "");
      const planned = planGroups(reply.body);
      if (planned.length < 2) {
        setGroups([]);
        const reason = reply.body?.reason;
        setPlanNote(typeof reason === "string" && reason ? reason : t("catPromotePlanEmpty"));
      } else setGroups(planned);
    } catch (error) {
      setPlanNote(errorText(error, t("catPromotePlanFail")));
    } finally {
      setPlanning(false);
    }
  };

  const run = async () => {
    try {
      const result = await promote.mutateAsync({
        subcategoryId: props.sub.id,
        code: code.trim(),
        labelZh: labelZh.trim() || props.sub.label_zh,
        labelEn: labelEn.trim() || props.sub.label_en,
        ...(structure === "groups" && { plan: planToSend(groups) }),
      });
      toast.success(t("catPromoteDone", { n: result.movedProducts }));
      props.onClose();
      await props.onDone(result.categoryId);
    } catch (error) {
      toast.error(errorText(error, t("toastSaveFail")));
    }
  };

  const editGroup = (index: number, change: Partial<PlanGroup>) =>
    setGroups((current) => current.map((g, i) => (i === index ? { ...g, ...change } : g)));

  return (
    <CategoryDialog
      title={`⬆ ${t("catPromoteTitle")}`}
      onClose={props.onClose}
      confirm={{ label: t("catPromoteConfirm"), disabled: !isValidCode(code), run }}
    >
      <label className="cat-field">
        {t("catPromoteCodeLabel")}
        <input className="admin-input" value={code} onChange={(e) => setCode(e.target.value)} />
      </label>
      <div className="cat-field-pair">
        <label className="cat-field">
          {t("nameZh")}
          <input className="admin-input" value={labelZh} onChange={(e) => setLabelZh(e.target.value)} />
        </label>
        <label className="cat-field">
          {t("nameEn")}
          <input className="admin-input" value={labelEn} onChange={(e) => setLabelEn(e.target.value)} />
        </label>
      </div>
      <fieldset className="cat-choice">
        <legend>{t("catPromoteStructTitle")}</legend>
        {(["single", "groups"] as const).map((choice) => (
          <label key={choice}>
            <input
              type="radio"
              name="promote-structure"
              checked={structure === choice}
              onChange={() => setStructure(choice)}
            />
            <strong>{t(choice === "single" ? "catPromoteStructSingle" : "catPromoteStructGroups")}</strong>
          </label>
        ))}
      </fieldset>
      {structure === "groups" && (
        <div className="cat-plan">
          <button
            type="button"
            className="admin-button admin-button-secondary"
            disabled={planning}
            onClick={() => void runPlan()}
          >
            {t(groups.length ? "catPromotePlanRerun" : "catPromotePlanRun")}
          </button>
          {planNote && <p className="admin-muted">{planNote}</p>}
          {groups.map((group, index) => (
            <div key={`${group.code}-${index}`} className="cat-plan-group">
              <input
                className="admin-input"
                aria-label={t("nameZh")}
                value={group.labelZh}
                onChange={(e) => editGroup(index, { labelZh: e.target.value })}
              />
              <input
                className="admin-input"
                aria-label={t("nameEn")}
                value={group.labelEn}
                onChange={(e) => editGroup(index, { labelEn: e.target.value })}
              />
              <span className="admin-muted">{t("catPromoteGroupCount", { n: group.count })}</span>
              {groups.length >= 2 && (
                <button
                  type="button"
                  className="admin-link"
                  aria-label={`✕ ${group.labelZh || group.code}`}
                  onClick={() => setGroups((current) => deletePlanGroup(current, index))}
                >
                  ✕
                </button>
              )}
              <p className="admin-muted cat-plan-samples">{group.sampleTitles.join(" · ")}</p>
            </div>
          ))}
        </div>
      )}
      <ul className="cat-facts">
        <li>{t("catPromoteFactLinks", { n: props.sub.supplier_links.length })}</li>
        <li>{t("catPromoteFactCard")}</li>
      </ul>
    </CategoryDialog>
  );
}
