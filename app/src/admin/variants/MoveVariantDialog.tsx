import { useState } from "react";
import { toast } from "../../core/frame/toasts";
import { useLocale, useTexts } from "../../core/i18n";
import { categoryName, errorText } from "../categories/categories-model";
import { CategoryDialog } from "../categories/CategoryDialogs";
import type { ConsoleCategory } from "../core/procedures";
import { useAdminRpc } from "../core/session-context";
import { consoleLanguage } from "../texts";
import { moveRequest } from "./variants-model";
import type { VariantToMove } from "./VariantsSection";

/** Moves a logical variant (all its members), or its only item, into another subcategory. */
export function MoveVariantDialog(props: {
  variant: VariantToMove;
  categories: readonly ConsoleCategory[];
  initialTarget?: number;
  onClose(): void;
  onDone(): Promise<void>;
}) {
  const t = useTexts("admin");
  const lang = consoleLanguage(useLocale().locale);
  const rpc = useAdminRpc();
  const moveVariant = rpc.categories.moveLogicalVariantToSubcategory.useMutation();
  const moveItem = rpc.categories.moveVariantToSubcategory.useMutation();
  const first = props.categories[0]?.subcategories[0]?.id;
  const [target, setTarget] = useState(props.initialTarget ?? first);

  const run = async () => {
    if (target === undefined) return;
    try {
      const request = moveRequest(props.variant, target);
      if (request.procedure === "moveLogicalVariantToSubcategory")
        await moveVariant.mutateAsync(request.input);
      else await moveItem.mutateAsync(request.input);
      toast.success(t("catMoveVarDone"));
      props.onClose();
      await props.onDone();
    } catch (error) {
      toast.error(errorText(error, t("toastSaveFail")));
    }
  };

  return (
    <CategoryDialog
      title={`→ ${t("catMoveVarTitle")}`}
      description={t("catMoveVarFacts")}
      onClose={props.onClose}
      confirm={{ label: t("catMoveVarConfirm"), disabled: target === undefined, run }}
    >
      <p>
        <strong>{props.variant.name}</strong>
      </p>
      <label className="cat-field">
        {t("catMoveVarTarget")}
        <select
          className="admin-input"
          value={target ?? ""}
          onChange={(e) => setTarget(Number(e.target.value))}
        >
          {props.categories.map((category) => (
            <optgroup key={category.id} label={`${categoryName(category, lang)} (${category.code})`}>
              {category.subcategories.map((sub) => (
                <option key={sub.id} value={sub.id}>
                  {categoryName(sub, lang)} ({sub.code})
                </option>
              ))}
            </optgroup>
          ))}
        </select>
      </label>
    </CategoryDialog>
  );
}
