import { useEffect, useRef, useState, type ClipboardEvent, type DragEvent, type KeyboardEvent } from "react";
import { toast } from "../../core/frame/toasts";
import { readJsonReply } from "../../core/http";
import { useLocale, useTexts } from "../../core/i18n";
import { serviceUrl } from "../../core/service-addresses";
import { EmojiPicker, insertAtCaret, messageTimeLabel } from "../../support";
import type { SupportMessage, SupportSessionItem } from "../core/procedures/customer-service";
import { useAdminRpc, useAdminSession } from "../core/session-context";
import { MessageText } from "./MessageText";
import {
  SESSION_FILTERS,
  imageFileProblem,
  imageUploadPath,
  lastActiveLabel,
  pagePath,
  pastedImage,
  uploadFileName,
  type SessionFilter,
} from "./support-desk-model";
import "./support-desk.css";

function errorText(error: unknown, fallback: string): string {
  return error instanceof Error && error.message ? error.message : fallback;
}

function AgentNameCard() {
  const t = useTexts("admin");
  const rpc = useAdminRpc();
  const stored = rpc.customerService.getAgentName.useQuery();
  const save = rpc.customerService.setAgentName.useMutation();
  const [name, setName] = useState<string | null>(null);
  useEffect(() => {
    if (name === null && stored.data) setName(stored.data.name ?? "");
  }, [stored.data, name]);

  const submit = async () => {
    try {
      await save.mutateAsync({ name: (name ?? "").trim() });
      toast.success(t("supportAgentNameSaved"));
    } catch (error) {
      toast.error(errorText(error, t("supportReplyFail")));
    }
  };

  return (
    <div className="admin-card">
      <label className="support-field">
        {t("supportAgentNameLabel")}
        <span className="admin-toolbar">
          <input
            className="admin-input support-name-input"
            maxLength={40}
            value={name ?? ""}
            placeholder={t("supportAgentNamePlaceholder")}
            onChange={(e) => setName(e.target.value)}
          />
          <button
            type="button"
            className="admin-button admin-button-primary"
            disabled={save.isPending}
            onClick={submit}
          >
            {t("supportAgentNameSave")}
          </button>
        </span>
      </label>
      <p className="admin-muted">{t("supportAgentNameHint")}</p>
    </div>
  );
}

function SessionRow({
  item,
  selected,
  onSelect,
}: {
  item: SupportSessionItem;
  selected: boolean;
  onSelect: () => void;
}) {
  const t = useTexts("admin");
  const page = pagePath(item.page_context);
  const meta = [lastActiveLabel(item.last_active_at), (item.locale ?? "").toUpperCase(), page]
    .filter(Boolean)
    .join(" · ");
  return (
    <li>
      <button
        type="button"
        className="support-session-row"
        aria-current={selected ? "true" : undefined}
        data-status={item.status}
        onClick={onSelect}
      >
        <span className="support-session-who">
          {item.email || t("supportColAnon")}
          {item.email_verified && <span className="admin-positive-text"> ✓</span>}
        </span>
        <span className="support-status" data-status={item.status}>
          {t(`supportSt_${item.status}`)}
        </span>
        <span className="admin-muted support-session-meta">{meta}</span>
      </button>
    </li>
  );
}

function MessageRow({ message, onPreview }: { message: SupportMessage; onPreview: (url: string) => void }) {
  const t = useTexts("admin");
  const { locale } = useLocale();
  const time = messageTimeLabel(message.createdAt, locale === "zh" ? "zh" : "en");
  if (message.role === "system")
    return (
      <li className="support-system-line" data-role="system">
        {message.content}
      </li>
    );
  const label =
    message.role === "user"
      ? t("supportRoleUser")
      : message.role === "assistant"
        ? t("supportRoleAi")
        : message.agentName || t("supportRoleAgent");
  return (
    <li className="support-message" data-role={message.role}>
      <span className="admin-muted support-message-head">
        {label} · {time}
      </span>
      <div className="support-bubble">
        {message.content && <MessageText text={message.content} />}
        {message.imageUrl && (
          <button type="button" className="support-thumb" onClick={() => onPreview(message.imageUrl!)}>
            <img src={serviceUrl(message.imageUrl)} alt={label} />
          </button>
        )}
      </div>
    </li>
  );
}

function ReplyBox({ sessionId, onSent }: { sessionId: string; onSent: () => void }) {
  const t = useTexts("admin");
  const { locale } = useLocale();
  const session = useAdminSession();
  const reply = useAdminRpc().customerService.adminReply.useMutation();
  const [text, setText] = useState("");
  const [image, setImage] = useState<string | null>(null);
  const [uploading, setUploading] = useState(false);
  const [sending, setSending] = useState(false);
  const [emojiOpen, setEmojiOpen] = useState(false);
  const area = useRef<HTMLTextAreaElement>(null);
  const fileInput = useRef<HTMLInputElement>(null);

  const upload = async (file: File) => {
    const problem = imageFileProblem(file);
    if (problem) {
      toast.error(t(problem));
      return;
    }
    setUploading(true);
    try {
      const response = await session.fetch(
        serviceUrl(imageUploadPath(uploadFileName(Date.now(), file.name))),
        {
          method: "POST",
          headers: { "content-type": file.type },
          body: file,
        },
      );
      const answer = await readJsonReply(response);
      const url = answer.body?.url;
      if (answer.ok && typeof url === "string") setImage(url);
      else toast.error(String(answer.body?.error ?? t("supportReplyFail")));
    } catch (error) {
      toast.error(errorText(error, t("supportReplyFail")));
    } finally {
      setUploading(false);
    }
  };

  const send = async () => {
    const content = text.trim();
    if ((!content && !image) || sending || uploading) return;
    const picture = image;
    setText("");
    setImage(null);
    setSending(true);
    try {
      await reply.mutateAsync({ sessionId, content, ...(picture && { imageUrl: picture }) });
      onSent();
    } catch (error) {
      toast.error(errorText(error, t("supportReplyFail")));
      setText(content);
      setImage(picture);
    } finally {
      setSending(false);
    }
  };

  const onKeyDown = (event: KeyboardEvent<HTMLTextAreaElement>) => {
    if (event.key === "Escape" && emojiOpen) {
      setEmojiOpen(false);
      return;
    }
    if (event.key === "Enter" && !event.shiftKey && !event.nativeEvent.isComposing) {
      event.preventDefault();
      void send();
    }
  };

  const onPaste = (event: ClipboardEvent<HTMLTextAreaElement>) => {
    const file = pastedImage(event.clipboardData.items);
    if (!file) return;
    event.preventDefault();
    void upload(file);
  };

  const onDrop = (event: DragEvent<HTMLDivElement>) => {
    const file = event.dataTransfer.files[0];
    if (!file) return;
    event.preventDefault();
    void upload(file);
  };

  const pickEmoji = (code: string) => {
    const field = area.current;
    const next = insertAtCaret(text, field?.selectionStart ?? null, field?.selectionEnd ?? null, `[${code}]`);
    setText(next.value);
    requestAnimationFrame(() => {
      field?.focus();
      field?.setSelectionRange(next.caret, next.caret);
    });
  };

  return (
    <div className="support-reply" onDragOver={(e) => e.preventDefault()} onDrop={onDrop}>
      {emojiOpen && <EmojiPicker locale={locale} onPick={pickEmoji} />}
      {uploading && <p className="admin-muted">{t("supportImageUploading")}</p>}
      {image && (
        <div className="support-pending">
          <img src={serviceUrl(image)} alt="" />
          <button
            type="button"
            className="admin-button admin-button-secondary"
            onClick={() => setImage(null)}
          >
            {t("supportImageRemove")}
          </button>
        </div>
      )}
      <textarea
        ref={area}
        className="admin-input support-reply-text"
        rows={3}
        value={text}
        placeholder={t("supportReplyPlaceholder")}
        onChange={(e) => setText(e.target.value)}
        onKeyDown={onKeyDown}
        onPaste={onPaste}
      />
      <div className="admin-toolbar support-reply-actions">
        <button
          type="button"
          className="admin-button admin-button-secondary"
          aria-label={t("supportEmojiAria")}
          aria-expanded={emojiOpen}
          onClick={() => setEmojiOpen((open) => !open)}
        >
          🙂
        </button>
        <button
          type="button"
          className="admin-button admin-button-secondary"
          disabled={uploading}
          onClick={() => fileInput.current?.click()}
        >
          {t("supportImagePick")}
        </button>
        <input
          ref={fileInput}
          type="file"
          accept="image/*"
          hidden
          data-testid="support-image-input"
          onChange={(e) => {
            const file = e.target.files?.[0];
            e.target.value = "";
            if (file) void upload(file);
          }}
        />
        <button
          type="button"
          className="admin-button admin-button-primary"
          disabled={sending || uploading || (!text.trim() && !image)}
          onClick={() => void send()}
        >
          {t("supportReplyBtn")}
        </button>
      </div>
    </div>
  );
}

function Conversation({ sessionId, onClosed }: { sessionId: string; onClosed: () => void }) {
  const t = useTexts("admin");
  const rpc = useAdminRpc();
  const detail = rpc.customerService.adminGetSession.useQuery({ sessionId }, { refetchInterval: 4000 });
  const close = rpc.customerService.adminCloseSession.useMutation();
  const [preview, setPreview] = useState<string | null>(null);
  const list = useRef<HTMLOListElement>(null);
  const messages = detail.data?.messages ?? [];
  const count = messages.length;

  useEffect(() => {
    const element = list.current;
    if (element) element.scrollTop = element.scrollHeight;
  }, [count]);

  const chat = detail.data?.session;
  if (!chat) return <div className="admin-skeleton" />;
  const page = pagePath(chat.page_context);

  const end = async () => {
    if (!window.confirm(t("supportCloseConfirm"))) return;
    try {
      await close.mutateAsync({ sessionId });
      toast.success(t("supportClosedToast"));
      onClosed();
    } catch (error) {
      toast.error(errorText(error, t("supportReplyFail")));
    }
  };

  return (
    <div className="support-conversation">
      <header className="admin-card-head support-conversation-head">
        <div>
          <strong>{chat.email || t("supportColAnon")}</strong>
          {chat.email_verified && <span className="admin-positive-text">{` ✓ ${t("supportVerified")}`}</span>}
          <p className="admin-muted">
            <span className="support-status" data-status={chat.status}>
              {t(`supportSt_${chat.status}`)}
            </span>
            {page && ` · ${page}`}
          </p>
        </div>
        {chat.status !== "closed" && (
          <button type="button" className="admin-button admin-button-danger" onClick={end}>
            {t("supportCloseSession")}
          </button>
        )}
      </header>
      <ol ref={list} className="support-messages" aria-live="polite">
        {messages.map((message) => (
          <MessageRow key={message.id} message={message} onPreview={setPreview} />
        ))}
      </ol>
      {chat.status === "closed" ? (
        <p className="admin-muted support-closed">{t("supportSt_closed")}</p>
      ) : (
        <ReplyBox sessionId={sessionId} onSent={() => void detail.refetch()} />
      )}
      {preview && (
        <div
          className="admin-dialog-overlay"
          role="dialog"
          aria-modal="true"
          onClick={() => setPreview(null)}
        >
          <div className="admin-dialog support-preview">
            <img src={serviceUrl(preview)} alt="" />
            <button
              type="button"
              className="admin-button admin-button-secondary"
              onClick={() => setPreview(null)}
            >
              {t("supportImageClose")}
            </button>
          </div>
        </div>
      )}
    </div>
  );
}

export default function SessionsPanel() {
  const t = useTexts("admin");
  const rpc = useAdminRpc();
  const [filter, setFilter] = useState<SessionFilter>("waiting_human");
  const [selected, setSelected] = useState<string | null>(null);
  const sessions = rpc.customerService.adminListSessions.useQuery(
    { ...(filter !== "all" && { status: filter }), limit: 50 },
    { refetchInterval: 5000 },
  );
  const items = sessions.data?.items ?? [];

  return (
    <section className="admin-panel" data-panel="support-sessions">
      <header className="admin-panel-head">
        <div>
          <h2>{t("supportSessionsTitle")}</h2>
          <p className="admin-muted">{t("supportSessionsHint")}</p>
        </div>
      </header>
      <AgentNameCard />
      <div className="support-desk">
        <div className="admin-card support-list">
          <div className="admin-toolbar" role="group">
            {SESSION_FILTERS.map((key) => (
              <button
                key={key}
                type="button"
                className="admin-chip"
                aria-pressed={filter === key}
                onClick={() => setFilter(key)}
              >
                {t(`supportFilter_${key}`)}
              </button>
            ))}
          </div>
          {sessions.isPending ? (
            <>
              <div className="admin-skeleton" />
              <div className="admin-skeleton" />
            </>
          ) : items.length === 0 ? (
            <p className="admin-empty">{t("supportSessionsEmpty")}</p>
          ) : (
            <ul className="support-session-list">
              {items.map((item) => (
                <SessionRow
                  key={item.session_id}
                  item={item}
                  selected={item.session_id === selected}
                  onSelect={() => setSelected(item.session_id)}
                />
              ))}
            </ul>
          )}
        </div>
        <div className="admin-card support-detail">
          {selected ? (
            <Conversation
              key={selected}
              sessionId={selected}
              onClosed={() => {
                setSelected(null);
                void sessions.refetch();
              }}
            />
          ) : (
            <p className="admin-muted">{t("supportSelectHint")}</p>
          )}
        </div>
      </div>
    </section>
  );
}
