import { useEffect, useMemo, useRef, useState } from "react";
import ReactMarkdown from "react-markdown";
import { toast } from "../../core/frame/toasts";
import { postJson } from "../../core/http";
import { useTexts } from "../../core/i18n";
import { serviceUrl } from "../../core/service-addresses";
import type { SkillFile } from "../core/procedures";
import { useAdminRpc, useAdminSession } from "../core/session-context";
import { replyError } from "../prompts/prompts-model";
import {
  addDir,
  addFile,
  addUploaded,
  allDirs,
  buildTree,
  filterSkills,
  importedFields,
  initialSelection,
  joinPath,
  removeFile,
  sizeInKb,
  SKILL_MAIN,
  type Added,
  type TreeNode,
} from "./skills-model";
import "./skills.css";

type T = ReturnType<typeof useTexts>;
const errorText = (error: unknown, fallback: string) => (error as Error).message || fallback;

export default function SkillsPanel() {
  const t = useTexts("admin");
  const rpc = useAdminRpc();
  const list = rpc.prompts.listSkills.useQuery(undefined);
  const deleteSkill = rpc.prompts.deleteSkill.useMutation();
  const [search, setSearch] = useState("");
  const [selected, setSelected] = useState<string | null>(null);
  const [form, setForm] = useState<{ slug?: string } | null>(null);
  const [importing, setImporting] = useState(false);
  const skills = useMemo(() => list.data ?? [], [list.data]);
  const shown = filterSkills(skills, search);

  useEffect(() => {
    if (!skills.length) return;
    if (!selected || !skills.some((s) => s.slug === selected)) setSelected(skills[0]?.slug ?? null);
  }, [skills, selected]);

  const reloadAndSelect = async (slug: string) => {
    await list.refetch();
    setSelected(slug);
  };

  const remove = async (slug: string, name: string) => {
    if (!window.confirm(t("skillConfirmDelete", { name }))) return;
    try {
      await deleteSkill.mutateAsync({ slug });
      toast.success(t("skillDeleted"));
      if (selected === slug) setSelected(null);
      void list.refetch();
    } catch (error) {
      toast.error(errorText(error, t("settingsFail")));
    }
  };

  return (
    <section className="admin-panel skills-panel">
      <header className="admin-panel-head">
        <div>
          <h2>{t("aiSkillsTitle")}</h2>
          <p className="admin-muted">{t("aiSkillsHint")}</p>
        </div>
        <div className="admin-toolbar">
          <button
            type="button"
            className="admin-button admin-button-secondary"
            onClick={() => setImporting(true)}
          >
            {t("skillImportBtn")}
          </button>
          <button type="button" className="admin-button admin-button-primary" onClick={() => setForm({})}>
            {t("skillNewBtn")}
          </button>
        </div>
      </header>
      {importing && (
        <ImportDialog
          t={t}
          onClose={() => setImporting(false)}
          onImported={(slug) => {
            setImporting(false);
            void reloadAndSelect(slug);
          }}
        />
      )}
      {form && (
        <SkillForm
          slug={form.slug}
          t={t}
          onClose={() => setForm(null)}
          onSaved={(slug) => {
            setForm(null);
            void reloadAndSelect(slug);
          }}
        />
      )}
      <div className="skills-layout">
        <aside className="admin-card skills-list">
          <input
            className="admin-input"
            type="search"
            value={search}
            placeholder={t("skillSearchPlaceholder")}
            aria-label={t("skillSearchPlaceholder")}
            onChange={(e) => setSearch(e.target.value)}
          />
          {list.isLoading ? (
            <div className="admin-skeleton skills-skeleton" />
          ) : shown.length === 0 ? (
            <p className="admin-empty">{t("skillEmpty")}</p>
          ) : (
            <ul>
              {shown.map((skill) => (
                <li key={skill.slug} aria-current={skill.slug === selected ? "true" : undefined}>
                  <button type="button" className="skills-list-item" onClick={() => setSelected(skill.slug)}>
                    <strong>{skill.name}</strong>
                    <code className="admin-muted">{skill.slug}</code>
                    {skill.description && <span className="admin-muted">{skill.description}</span>}
                  </button>
                  <span className="admin-toolbar">
                    <button
                      type="button"
                      className="admin-link"
                      onClick={() => setForm({ slug: skill.slug })}
                    >
                      {t("skillEditBtn")}
                    </button>
                    <button
                      type="button"
                      className="admin-link"
                      onClick={() => void remove(skill.slug, skill.name)}
                    >
                      {t("skillDeleteBtn")}
                    </button>
                  </span>
                </li>
              ))}
            </ul>
          )}
        </aside>
        {selected ? (
          <SkillFiles key={selected} slug={selected} t={t} />
        ) : (
          <p className="admin-card admin-muted">{t("skillNoSelection")}</p>
        )}
      </div>
    </section>
  );
}

function SkillForm(props: { slug?: string; t: T; onClose(): void; onSaved(slug: string): void }) {
  const { t } = props;
  const rpc = useAdminRpc();
  const detail = rpc.prompts.getSkill.useQuery({ slug: props.slug ?? "" }, { enabled: !!props.slug });
  const upsert = rpc.prompts.upsertSkill.useMutation();
  const [fields, setFields] = useState({ name: "", description: "", instructions: "" });
  const [loaded, setLoaded] = useState(!props.slug);
  useEffect(() => {
    if (!props.slug || !detail.data || loaded) return;
    const { name, description, instructions } = detail.data;
    setFields({ name, description, instructions });
    setLoaded(true);
  }, [props.slug, detail.data, loaded]);

  const save = async () => {
    const name = fields.name.trim();
    const instructions = fields.instructions.trim();
    if (!name || !instructions) return toast.error(t("skillNeedFields"));
    try {
      const reply = await upsert.mutateAsync({
        ...(props.slug && { slug: props.slug }),
        name,
        description: fields.description.trim(),
        instructions,
      });
      await detail.refetch().catch(() => {});
      toast.success(t("skillSaved"));
      props.onSaved(reply.slug);
    } catch (error) {
      toast.error(errorText(error, t("settingsFail")));
    }
  };

  return (
    <section
      className="admin-card skills-form"
      aria-label={t(props.slug ? "skillEditTitle" : "skillNewTitle")}
    >
      <h3>{t(props.slug ? "skillEditTitle" : "skillNewTitle")}</h3>
      <label className="admin-field">
        <span>{t("skillNameLabel")}</span>
        <input
          className="admin-input"
          value={fields.name}
          onChange={(e) => setFields({ ...fields, name: e.target.value })}
        />
      </label>
      <label className="admin-field">
        <span>{t("skillDescLabel")}</span>
        <input
          className="admin-input"
          value={fields.description}
          onChange={(e) => setFields({ ...fields, description: e.target.value })}
        />
      </label>
      <label className="admin-field">
        <span>{t("skillInstructionsLabel")}</span>
        <textarea
          className="admin-input skills-textarea"
          rows={10}
          value={fields.instructions}
          onChange={(e) => setFields({ ...fields, instructions: e.target.value })}
        />
      </label>
      <div className="admin-toolbar">
        <button
          type="button"
          className="admin-button admin-button-primary"
          disabled={!loaded || upsert.isPending}
          onClick={() => void save()}
        >
          {t("aiPromptSaveBtn")}
        </button>
        <button type="button" className="admin-button admin-button-secondary" onClick={props.onClose}>
          {t("adminCancel")}
        </button>
      </div>
    </section>
  );
}

function ImportDialog(props: { t: T; onClose(): void; onImported(slug: string): void }) {
  const { t } = props;
  const rpc = useAdminRpc();
  const adminFetch = useAdminSession().fetch;
  const upsert = rpc.prompts.upsertSkill.useMutation();
  const importSkill = rpc.prompts.importSkill.useMutation();
  const [description, setDescription] = useState("");
  const [url, setUrl] = useState("");
  const [text, setText] = useState("");
  const [busy, setBusy] = useState(false);

  const step = async (work: () => Promise<void>) => {
    setBusy(true);
    try {
      await work();
    } finally {
      setBusy(false);
    }
  };

  const generate = () => {
    if (!description.trim()) return toast.error(t("skillGenNeedDesc"));
    void step(async () => {
      const reply = await postJson("/api/admin/skill-draft", { description }, {}, adminFetch).catch(
        () => null,
      );
      const skillMd = reply?.body?.skillMd;
      if (!reply?.ok || typeof skillMd !== "string") {
        toast.error(replyError(reply?.body ?? null, t("settingsFail")));
        return;
      }
      setText(skillMd);
      toast.success(t("skillGenDone"));
    });
  };

  const importReply = async (
    body: Record<string, unknown> | null,
    ok: boolean,
    success: string,
    failure: string,
  ) => {
    const fields = ok ? importedFields(body) : null;
    if (!fields) return toast.error(replyError(body, failure));
    try {
      const { slug } = await upsert.mutateAsync(fields);
      toast.success(t(success === "skillZipImported" ? "skillZipImported" : "skillImported"));
      props.onImported(slug);
    } catch (error) {
      toast.error(errorText(error, t(failure)));
    }
  };

  const importUrl = () => {
    if (!url.trim()) return toast.error(t("skillImportUrlEmpty"));
    void step(async () => {
      const reply = await postJson("/api/admin/skill-import-url", { url: url.trim() }, {}, adminFetch).catch(
        () => null,
      );
      await importReply(reply?.body ?? null, !!reply?.ok, "skillImported", t("skillImportUrlFail"));
    });
  };

  const importZip = (file: File | undefined) => {
    if (!file) return;
    void step(async () => {
      try {
        const response = await adminFetch(serviceUrl("/api/admin/skill-import-zip"), {
          method: "POST",
          headers: { "Content-Type": "application/zip" },
          body: await file.arrayBuffer(),
        });
        const body = (await response.json().catch(() => null)) as Record<string, unknown> | null;
        await importReply(body, response.ok, "skillZipImported", t("skillZipFail"));
      } catch {
        toast.error(t("skillZipFail"));
      }
    });
  };

  const importText = () => {
    if (!text.trim()) return toast.error(t("skillImportEmpty"));
    void step(async () => {
      try {
        const { slug } = await importSkill.mutateAsync({ text });
        toast.success(t("skillImported"));
        props.onImported(slug);
      } catch (error) {
        toast.error(errorText(error, t("settingsFail")));
      }
    });
  };

  return (
    <div className="admin-dialog-overlay" role="presentation">
      <div
        className="admin-dialog skills-import"
        role="dialog"
        aria-modal="true"
        aria-label={t("skillImportTitle")}
      >
        <h3 className="admin-dialog-title">{t("skillImportTitle")}</h3>
        <label className="admin-field">
          <span>{t("skillGenLabel")}</span>
          <textarea
            className="admin-input skills-textarea-small"
            rows={2}
            value={description}
            placeholder={t("skillGenPlaceholder")}
            onChange={(e) => setDescription(e.target.value)}
          />
        </label>
        <div className="admin-toolbar">
          <button
            type="button"
            className="admin-button admin-button-secondary"
            disabled={busy}
            onClick={generate}
          >
            {t("skillGenBtn")}
          </button>
        </div>
        <label className="admin-field">
          <span>{t("skillImportUrlLabel")}</span>
          <input
            className="admin-input"
            type="url"
            value={url}
            placeholder={t("skillImportUrlPlaceholder")}
            onChange={(e) => setUrl(e.target.value)}
          />
        </label>
        <div className="admin-toolbar">
          <button
            type="button"
            className="admin-button admin-button-secondary"
            disabled={busy}
            onClick={importUrl}
          >
            {t("skillImportUrlBtn")}
          </button>
          <label className="admin-button admin-button-secondary skills-upload">
            {t("skillImportZip")}
            <input
              type="file"
              accept=".zip,application/zip"
              disabled={busy}
              onChange={(e) => {
                importZip(e.target.files?.[0]);
                e.target.value = "";
              }}
            />
          </label>
        </div>
        <label className="admin-field">
          <span>{t("skillImportTextLabel")}</span>
          <textarea
            className="admin-input skills-textarea"
            rows={8}
            value={text}
            placeholder={t("skillImportPlaceholder")}
            onChange={(e) => setText(e.target.value)}
          />
        </label>
        <div className="admin-dialog-actions">
          <button type="button" className="admin-button admin-button-secondary" onClick={props.onClose}>
            {t("adminCancel")}
          </button>
          <button
            type="button"
            className="admin-button admin-button-primary"
            disabled={busy}
            onClick={importText}
          >
            {t("skillImportConfirmBtn")}
          </button>
        </div>
      </div>
    </div>
  );
}

function SkillFiles(props: { slug: string; t: T }) {
  const { t, slug } = props;
  const rpc = useAdminRpc();
  const adminFetch = useAdminSession().fetch;
  const detail = rpc.prompts.getSkill.useQuery({ slug });
  const saveFiles = rpc.prompts.saveSkillFiles.useMutation();
  const [files, setFiles] = useState<SkillFile[] | null>(null);
  const [changed, setChanged] = useState(false);
  const [selected, setSelected] = useState<string | null>(null);
  const [target, setTarget] = useState("");
  const [open, setOpen] = useState<Set<string>>(new Set());
  const [view, setView] = useState<"code" | "preview">("code");
  const [uploading, setUploading] = useState(false);
  const upload = useRef<HTMLInputElement>(null);

  // Takes the stored files when they arrive, keeping the selection if it still exists.
  useEffect(() => {
    if (!detail.data) return;
    const stored = detail.data.files;
    setFiles(stored);
    setChanged(false);
    setOpen(new Set(allDirs(stored)));
    setSelected((current) =>
      current && stored.some((f) => f.path === current) ? current : initialSelection(stored),
    );
  }, [detail.data]);

  const tree = useMemo(() => buildTree(files ?? []), [files]);
  if (!detail.data || !files) return <div className="admin-card admin-skeleton skills-skeleton" />;
  const current = files.find((f) => f.path === selected);

  const store = async (next: SkillFile[], success: string) => {
    try {
      await saveFiles.mutateAsync({
        slug,
        name: detail.data.name,
        description: detail.data.description,
        files: next,
      });
      toast.success(t(success));
      void detail.refetch();
    } catch (error) {
      toast.error(errorText(error, t("settingsFail")));
    }
  };

  const applyAdded = (added: Added | null) => {
    if (!added) return;
    if ("error" in added) {
      if (added.error === "fileExists") setSelected(added.path);
      return toast.error(t(added.error === "fileExists" ? "skillFileExists" : "skillDirExists"));
    }
    setFiles(added.files);
    setChanged(true);
    setOpen(new Set([...open, ...allDirs(added.files)]));
    if (added.files.some((f) => f.path === added.path)) setSelected(added.path);
  };

  const where = t("skillCreateLocation", { dir: target || "/" });
  const newFile = () => {
    const name = window.prompt(`${t("skillFileNameLabel")} (${where})`);
    if (name) applyAdded(addFile(files, target, name));
  };
  const newDir = () => {
    const name = window.prompt(`${t("skillDirNameLabel")} (${where})`);
    if (name) applyAdded(addDir(files, target, name));
  };

  const uploadFile = async (file: File | undefined) => {
    if (!file) return;
    const path = joinPath(target, file.name);
    if (!path) return;
    if (files.some((f) => f.path === path)) return toast.error(t("skillFileExists"));
    setUploading(true);
    try {
      const query = `slug=${encodeURIComponent(slug)}&path=${encodeURIComponent(path)}`;
      const response = await adminFetch(serviceUrl(`/api/admin/skill-asset?${query}`), {
        method: "POST",
        headers: { "Content-Type": "application/octet-stream" },
        body: await file.arrayBuffer(),
      });
      const body = (await response.json().catch(() => null)) as Record<string, unknown> | null;
      if (!response.ok || typeof body?.url !== "string") throw new Error(replyError(body, t("settingsFail")));
      const entry: SkillFile = {
        path,
        type: "binary",
        url: body.url,
        mime: (typeof body.mime === "string" && body.mime) || file.type || "application/octet-stream",
        size: file.size,
      };
      await store(addUploaded(files, entry), "skillFilesSaved");
      setSelected(path);
    } catch (error) {
      toast.error(errorText(error, t("settingsFail")));
    } finally {
      setUploading(false);
    }
  };

  const deleteFile = () => {
    if (!current || current.path === SKILL_MAIN) return;
    if (!window.confirm(t("skillDeleteFileConfirm", { path: current.path }))) return;
    setFiles(removeFile(files, current.path));
    setChanged(true);
    setSelected(SKILL_MAIN);
  };

  const download = async (file: SkillFile) => {
    if (!file.url) return;
    const response = await adminFetch(serviceUrl(file.url));
    if (!response.ok) return toast.error(t("settingsFail"));
    const link = document.createElement("a");
    link.href = URL.createObjectURL(await response.blob());
    link.download = file.path.slice(file.path.lastIndexOf("/") + 1);
    link.click();
    setTimeout(() => URL.revokeObjectURL(link.href), 1000);
  };

  const toggleAll = () => {
    setTarget("");
    setOpen(open.size ? new Set() : new Set(allDirs(files)));
  };

  return (
    <section className="admin-card skills-files" aria-label={t("skillFilesTitle")}>
      <header className="admin-card-head">
        <h3>
          {detail.data.name} <code className="admin-muted">{slug}</code>
        </h3>
        <span className="admin-muted">{changed ? t("skillUnsavedFiles") : ""}</span>
      </header>
      <div className="admin-toolbar">
        <span className="admin-muted">
          {t("skillNewInto")}: /{target}
        </span>
        <button type="button" className="admin-button admin-button-secondary" onClick={newFile}>
          {t("skillNewFile")}
        </button>
        <button type="button" className="admin-button admin-button-secondary" onClick={newDir}>
          {t("skillNewDir")}
        </button>
        <button
          type="button"
          className="admin-button admin-button-secondary"
          disabled={uploading}
          onClick={() => upload.current?.click()}
        >
          {uploading ? t("skillUploading") : t("skillUploadFile")}
        </button>
        <input
          ref={upload}
          type="file"
          hidden
          onChange={(e) => {
            void uploadFile(e.target.files?.[0]);
            e.target.value = "";
          }}
        />
        <button
          type="button"
          className="admin-button admin-button-primary"
          disabled={!changed || saveFiles.isPending}
          onClick={() => void store(files, "skillFilesSaved")}
        >
          {t("skillSaveFiles")}
        </button>
      </div>
      <div className="skills-editor">
        <nav className="skills-tree" aria-label={t("skillFilesTitle")}>
          <button
            type="button"
            className="skills-tree-root"
            title={t("skillTargetReset")}
            onClick={toggleAll}
          >
            📁 {t("skillRootDir")}
          </button>
          <Tree
            nodes={tree}
            open={open}
            selected={selected}
            onFile={setSelected}
            onDir={(path) => {
              setTarget(path);
              const next = new Set(open);
              if (next.has(path)) next.delete(path);
              else next.add(path);
              setOpen(next);
            }}
          />
        </nav>
        <div className="skills-file">
          {current && (
            <>
              <div className="admin-toolbar">
                <code>{current.path}</code>
                {current.type === "text" && (
                  <>
                    <button
                      type="button"
                      className="admin-chip"
                      aria-pressed={view === "code"}
                      onClick={() => setView("code")}
                    >
                      {t("skillCode")}
                    </button>
                    <button
                      type="button"
                      className="admin-chip"
                      aria-pressed={view === "preview"}
                      onClick={() => setView("preview")}
                    >
                      {t("skillPreview")}
                    </button>
                  </>
                )}
                {current.path !== SKILL_MAIN && (
                  <button type="button" className="admin-button admin-button-danger" onClick={deleteFile}>
                    {t("skillDeleteFile")}
                  </button>
                )}
              </div>
              {current.type === "binary" ? (
                <p className="admin-muted">
                  {t("skillBinaryHint")} · {current.mime} · {sizeInKb(current.size)} KB{" "}
                  <button type="button" className="admin-link" onClick={() => void download(current)}>
                    {t("skillDownload")}
                  </button>
                </p>
              ) : view === "code" ? (
                <textarea
                  className="admin-input skills-code"
                  aria-label={current.path}
                  spellCheck={false}
                  value={current.content ?? ""}
                  onChange={(e) => {
                    setFiles(
                      files.map((f) => (f.path === current.path ? { ...f, content: e.target.value } : f)),
                    );
                    setChanged(true);
                  }}
                />
              ) : (
                <div className="skills-preview">
                  {/* Raw HTML in a skill file shows as text, never as markup. */}
                  <ReactMarkdown>{current.content ?? ""}</ReactMarkdown>
                </div>
              )}
            </>
          )}
        </div>
      </div>
    </section>
  );
}

function Tree(props: {
  nodes: TreeNode[];
  open: Set<string>;
  selected: string | null;
  onFile(path: string): void;
  onDir(path: string): void;
}) {
  return (
    <ul>
      {props.nodes.map((node) =>
        node.kind === "dir" ? (
          <li key={node.path}>
            <button
              type="button"
              aria-expanded={props.open.has(node.path)}
              onClick={() => props.onDir(node.path)}
            >
              {props.open.has(node.path) ? "📂" : "📁"} {node.name}
            </button>
            {props.open.has(node.path) && <Tree {...props} nodes={node.children} />}
          </li>
        ) : (
          <li key={node.path}>
            <button
              type="button"
              aria-current={node.path === props.selected ? "true" : undefined}
              onClick={() => props.onFile(node.path)}
            >
              📄 {node.name}
            </button>
          </li>
        ),
      )}
    </ul>
  );
}
