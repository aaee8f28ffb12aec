import { useState } from "react";
import { toast } from "../../core/frame/toasts";
import { useTexts } from "../../core/i18n";
import { DescriptionPreview as Markdown } from "./DescriptionPreview";
import { errorText } from "../categories/categories-model";
import { newSegmentId, segmentTexts, type Segment } from "./products-model";

/**
 * The description as ordered paragraphs, zh typed and en translated when a
 * paragraph is left with a changed zh. `remembered` holds, per paragraph, the
 * zh last translated (shared with the form's translate-all).
 */
export function SegmentEditor(props: {
  segments: Segment[];
  /** Applies a change to the latest segments (a translation may land after other edits). */
  onChange: (change: (segments: Segment[]) => Segment[]) => void;
  remembered: Map<string, string>;
  translateOne: (zh: string) => Promise<string>;
}) {
  const t = useTexts("admin");
  const { segments, onChange, remembered } = props;
  const [previewing, setPreviewing] = useState(false);
  const [busy, setBusy] = useState<ReadonlySet<string>>(new Set());

  const update = (id: string, patch: Partial<Segment>) =>
    onChange((list) => list.map((s) => (s.id === id ? { ...s, ...patch } : s)));
  const move = (index: number, by: number) => {
    onChange((list) => {
      const to = index + by;
      if (to < 0 || to >= list.length) return list;
      const next = [...list];
      const [moved] = next.splice(index, 1);
      if (moved) next.splice(to, 0, moved);
      return next;
    });
  };
  const insertAt = (index: number) => {
    onChange((list) => {
      const next = [...list];
      next.splice(index, 0, { id: newSegmentId(), zh: "", en: "" });
      return next;
    });
  };
  const remove = (id: string) => {
    onChange((list) => {
      const next = list.filter((s) => s.id !== id);
      return next.length ? next : [{ id: newSegmentId(), zh: "", en: "" }];
    });
  };
  const leave = async (segment: Segment) => {
    if (!segment.zh.trim()) {
      if (segment.en) update(segment.id, { en: "" });
      return;
    }
    if (remembered.get(segment.id) === segment.zh) return;
    setBusy((b) => new Set(b).add(segment.id));
    try {
      const en = await props.translateOne(segment.zh);
      remembered.set(segment.id, segment.zh);
      onChange((list) => list.map((s) => (s.id === segment.id && s.zh === segment.zh ? { ...s, en } : s)));
    } catch (error) {
      toast.error(errorText(error, t("toastTranslateFail")));
    } finally {
      setBusy((b) => {
        const next = new Set(b);
        next.delete(segment.id);
        return next;
      });
    }
  };

  if (previewing) {
    const zh = segmentTexts(segments).zh;
    return (
      <div className="seg-editor">
        <button type="button" className="admin-link" onClick={() => setPreviewing(false)}>
          {t("segBackToEdit")}
        </button>
        <div className="seg-preview">
          {zh ? <Markdown text={zh} /> : <p className="admin-empty">{t("segNoContent")}</p>}
        </div>
      </div>
    );
  }

  return (
    <div className="seg-editor">
      {segments.map((segment, index) => (
        <div key={segment.id} className="seg-item" data-segment={segment.id}>
          <div className="seg-head">
            <span>
              {t("segParagraph", { num: index + 1 })}
              {busy.has(segment.id) && ` · ${t("segTranslating")}`}
            </span>
            <span className="seg-actions">
              <button
                type="button"
                className="admin-link"
                title={t("agentConfigMoveUp")}
                aria-label={t("agentConfigMoveUp")}
                onClick={() => move(index, -1)}
              >
                ↑
              </button>
              <button
                type="button"
                className="admin-link"
                title={t("agentConfigMoveDown")}
                aria-label={t("agentConfigMoveDown")}
                onClick={() => move(index, 1)}
              >
                ↓
              </button>
              <button
                type="button"
                className="admin-link"
                title={t("segInsertBelow")}
                aria-label={t("segInsertBelow")}
                onClick={() => insertAt(index + 1)}
              >
                ＋
              </button>
              <button
                type="button"
                className="admin-link"
                title={t("segDeleteSeg")}
                aria-label={t("segDeleteSeg")}
                onClick={() => remove(segment.id)}
              >
                ×
              </button>
            </span>
          </div>
          <textarea
            className="admin-input seg-text"
            aria-label={t("segParagraph", { num: index + 1 })}
            rows={Math.max(3, segment.zh.split("\n").length + 1)}
            value={segment.zh}
            onChange={(e) => update(segment.id, { zh: e.target.value })}
            onBlur={() => void leave(segment)}
          />
          {segment.en && <p className="admin-muted seg-en">EN: {segment.en}</p>}
        </div>
      ))}
      <div className="admin-toolbar">
        <button
          type="button"
          className="admin-button admin-button-secondary"
          onClick={() => insertAt(segments.length)}
        >
          {t("segAddSeg")}
        </button>
        <button
          type="button"
          className="admin-button admin-button-secondary"
          onClick={() => setPreviewing(true)}
        >
          {t("segPreviewZh")}
        </button>
      </div>
    </div>
  );
}
