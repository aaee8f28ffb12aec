import * as Dialog from "@radix-ui/react-dialog";
import { useEffect, useState } from "react";
import { getJson } from "../../core/http";
import { useTexts } from "../../core/i18n";
import { useAdminSession } from "../core/session-context";

interface TreeCategory {
  id: number;
  name: string;
  alias: string;
  subcategories: { id: number; name: string }[];
}

type TreeState =
  { kind: "loading" } | { kind: "error"; text: string } | { kind: "ready"; categories: TreeCategory[] };

function readTree(body: Record<string, unknown> | null, notConfigured: string): TreeState {
  if (!body?.configured) return { kind: "error", text: notConfigured };
  if (typeof body.error === "string" && body.error) return { kind: "error", text: body.error };
  const categories = Array.isArray(body.categories) ? (body.categories as TreeCategory[]) : [];
  return { kind: "ready", categories };
}

/** Picks "category:subcategory" or a whole category from BuyAccs' tree. */
export function BuyAccsTreePicker(props: { onPick(reference: string): void; onClose(): void }) {
  const t = useTexts("admin");
  const adminFetch = useAdminSession().fetch;
  const [tree, setTree] = useState<TreeState>({ kind: "loading" });
  const [query, setQuery] = useState("");
  const [open, setOpen] = useState<TreeCategory | null>(null);

  useEffect(() => {
    let live = true;
    getJson("/api/buyaccs/categories", {}, adminFetch)
      .then((reply) => live && setTree(readTree(reply.body, t("treeNotConfigured"))))
      .catch((error: unknown) => live && setTree({ kind: "error", text: String(error) }));
    return () => {
      live = false;
    };
  }, [adminFetch, t]);

  const needle = query.trim().toLowerCase();
  const matches =
    tree.kind === "ready"
      ? tree.categories.filter(
          (c) =>
            !needle ||
            c.name.toLowerCase().includes(needle) ||
            (c.alias ?? "").toLowerCase().includes(needle),
        )
      : [];

  return (
    <Dialog.Root open onOpenChange={(isOpen) => !isOpen && props.onClose()}>
      <Dialog.Portal>
        <Dialog.Overlay className="admin-dialog-overlay" />
        <Dialog.Content className="admin-dialog cat-dialog cat-tree" aria-describedby={undefined}>
          <div className="admin-card-head">
            <Dialog.Title className="admin-dialog-title">{t("treePickerTitle")}</Dialog.Title>
            <Dialog.Close className="admin-link" aria-label="✕">
              ✕
            </Dialog.Close>
          </div>
          {tree.kind === "loading" && <div className="admin-skeleton cat-override-skeleton" />}
          {tree.kind === "error" && <p className="admin-negative-text">{tree.text}</p>}
          {tree.kind === "ready" && !open && (
            <>
              <input
                className="admin-input"
                value={query}
                placeholder={t("treeSearch")}
                aria-label={t("treeSearch")}
                onChange={(e) => setQuery(e.target.value)}
              />
              <ul className="cat-tree-list">
                {matches.map((c) => (
                  <li key={c.id}>
                    <button type="button" className="cat-tree-entry" onClick={() => setOpen(c)}>
                      <strong>{c.name}</strong> <span className="admin-muted">{c.alias}</span>
                      <span className="admin-muted">
                        {c.subcategories.length}
                        {t("treeSubcats")}
                      </span>
                    </button>
                  </li>
                ))}
              </ul>
            </>
          )}
          {tree.kind === "ready" && open && (
            <>
              <button type="button" className="admin-link" onClick={() => setOpen(null)}>
                {t("treeBack")}
              </button>
              <h4 className="cat-subhead">{open.name}</h4>
              {open.subcategories.length === 0 ? (
                <>
                  <p className="admin-muted">{t("treeNoSubs")}</p>
                  <button
                    type="button"
                    className="admin-button admin-button-primary"
                    onClick={() => props.onPick(String(open.id))}
                  >
                    {t("treeWholeCategory")}
                  </button>
                </>
              ) : (
                <ul className="cat-tree-list">
                  {open.subcategories.map((s) => (
                    <li key={s.id}>
                      <button
                        type="button"
                        className="cat-tree-entry"
                        onClick={() => props.onPick(`${open.id}:${s.id}`)}
                      >
                        {s.name} <span className="admin-muted">{`${open.id}:${s.id}`}</span>
                      </button>
                    </li>
                  ))}
                </ul>
              )}
            </>
          )}
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
