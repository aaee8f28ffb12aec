import { useEffect, useMemo, useState } from "react";
import { toast } from "../../core/frame/toasts";
import { useTexts } from "../../core/i18n";
import type { SettingsOverview } from "../core/procedures";
import { useAdminRpc } from "../core/session-context";
import { buildCards, planSave, SETTING_GROUPS, type EditedRow } from "./settings-model";

interface Card {
  group: string;
  rows: (EditedRow & { uid: number })[];
}

let nextUid = 1;

const cardsOf = (overview: SettingsOverview): Card[] =>
  buildCards(overview.rows ?? [], overview.cardLayout ?? []).map((card) => ({
    group: card.group,
    rows: card.rows.map((row) => ({ ...row, storedKey: row.key, storedValue: row.value, uid: nextUid++ })),
  }));

const shape = (cards: Card[]) =>
  JSON.stringify(cards.map((c) => [c.group, c.rows.map((r) => [r.storedKey, r.key, r.value])]));

type Drag = { kind: "row"; card: number; row: number } | { kind: "card"; card: number };

/** Every stored setting, grouped into cards that can be reordered and edited, saved together. */
export function SettingsEditor({ overview, reload }: { overview: SettingsOverview; reload(): void }) {
  const t = useTexts("admin");
  const rpc = useAdminRpc();
  const set = rpc.settings.set.useMutation();
  const remove = rpc.settings.delete.useMutation();
  const layout = rpc.settings.setCardLayout.useMutation();
  const loaded = useMemo(() => cardsOf(overview), [overview]);
  const [cards, setCards] = useState<Card[]>(loaded);
  const [drag, setDrag] = useState<Drag | null>(null);
  const [sending, setSending] = useState(false);
  // The stored rows or layout changed: start again from them.
  useEffect(() => setCards(loaded), [loaded]);

  const dirty = shape(cards) !== shape(loaded);
  const groupLabel = (group: string) =>
    (SETTING_GROUPS as readonly string[]).includes(group) ? t(`settingsGroupLabels.${group}`) : group;

  const update = (card: number, row: number, patch: Partial<EditedRow>) =>
    setCards(
      cards.map((c, i) =>
        i !== card ? c : { ...c, rows: c.rows.map((r, j) => (j === row ? { ...r, ...patch } : r)) },
      ),
    );

  const addRow = (card: number) =>
    setCards(
      cards.map((c, i) =>
        i === card ? { ...c, rows: [...c.rows, { key: "", value: "", uid: nextUid++ }] } : c,
      ),
    );

  const deleteRow = async (card: number, row: number) => {
    const target = cards[card]?.rows[row];
    if (!target) return;
    const without = cards.map((c, i) =>
      i === card ? { ...c, rows: c.rows.filter((_, j) => j !== row) } : c,
    );
    if (target.storedKey === undefined) return setCards(without);
    if (!window.confirm(t("settingsDeleteConfirm", { key: target.storedKey }))) return;
    try {
      await remove.mutateAsync({ key: target.storedKey });
      toast.success(t("settingsDeleted"));
      reload();
    } catch (error) {
      toast.error((error as Error).message || t("settingsFail"));
    }
  };

  const drop = (card: number, row?: number) => {
    if (!drag) return;
    const next = cards.map((c) => ({ ...c, rows: [...c.rows] }));
    if (drag.kind === "card") {
      const [moved] = next.splice(drag.card, 1);
      if (moved) next.splice(card, 0, moved);
    } else {
      const [moved] = next[drag.card]!.rows.splice(drag.row, 1);
      const rows = next[card]!.rows;
      if (moved) rows.splice(row ?? rows.length, 0, moved);
    }
    setCards(next);
    setDrag(null);
  };

  const saveAll = async () => {
    const plan = planSave(cards);
    if (!plan.ok) {
      toast.error(plan.error === "duplicate" ? `Duplicate key: ${plan.key}` : t("settingsFail"));
      return;
    }
    setSending(true);
    try {
      for (const row of plan.sets) await set.mutateAsync(row);
      for (const key of plan.deletes) await remove.mutateAsync({ key });
      await layout.mutateAsync({ cards: plan.layout });
      toast.success(t("settingsSaved"));
      reload();
    } catch (error) {
      toast.error((error as Error).message || t("settingsFail"));
    } finally {
      setSending(false);
    }
  };

  if (cards.length === 0)
    return (
      <div className="settings-stack">
        <p className="admin-empty">{t("noSettings")}</p>
        <button
          type="button"
          className="admin-button admin-button-secondary"
          onClick={() => setCards([{ group: "general", rows: [{ key: "", value: "", uid: nextUid++ }] }])}
        >
          {t("settingsAddRow")}
        </button>
      </div>
    );

  return (
    <div className="settings-stack">
      <div className="settings-editor-bar">
        <span className={dirty ? "settings-warning" : "admin-muted"}>
          {t(dirty ? "settingsUnsaved" : "settingsNoChanges")}
        </span>
        <button
          type="button"
          className="admin-button admin-button-primary"
          disabled={!dirty || sending}
          onClick={() => void saveAll()}
        >
          {t("settingsSaveAll")}
        </button>
      </div>
      <p className="admin-muted">{t("settingsCardHint")}</p>
      <div className="settings-cards">
        {cards.map((card, c) => (
          <section
            key={card.group}
            className="settings-group"
            onDragOver={(e) => e.preventDefault()}
            onDrop={(e) => {
              e.stopPropagation();
              drop(c);
            }}
          >
            <header className="admin-card-head">
              <span
                className="settings-handle"
                draggable
                title={t("settingsCardDragHandle")}
                onDragStart={() => setDrag({ kind: "card", card: c })}
              >
                ⠿
              </span>
              <h4>{groupLabel(card.group)}</h4>
              <span className="admin-muted">{card.rows.length}</span>
              <button type="button" className="admin-chip" onClick={() => addRow(c)}>
                {t("settingsAddRow")}
              </button>
            </header>
            {card.rows.length === 0 && <p className="admin-empty">{t("settingsCardEmpty")}</p>}
            {card.rows.map((row, r) => (
              <div
                key={row.uid}
                className="settings-row"
                onDragOver={(e) => e.preventDefault()}
                onDrop={(e) => {
                  e.stopPropagation();
                  drop(c, r);
                }}
              >
                <span
                  className="settings-handle"
                  draggable
                  title={t("settingsDragHandle")}
                  onDragStart={() => setDrag({ kind: "row", card: c, row: r })}
                >
                  ⠿
                </span>
                <input
                  className="admin-input settings-code"
                  aria-label="key"
                  value={row.key}
                  onChange={(e) => update(c, r, { key: e.target.value })}
                />
                <input
                  className="admin-input settings-code"
                  aria-label={row.key || "value"}
                  placeholder={t("settingsClickToEdit")}
                  value={row.value}
                  onChange={(e) => update(c, r, { value: e.target.value })}
                />
                <button
                  type="button"
                  className="admin-chip"
                  title={t("settingsDeleteRow")}
                  aria-label={t("settingsDeleteRow")}
                  onClick={() => void deleteRow(c, r)}
                >
                  ✕
                </button>
              </div>
            ))}
          </section>
        ))}
      </div>
    </div>
  );
}
