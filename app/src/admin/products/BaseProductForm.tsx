import { useRef, useState } from "react";
import { postJson } from "../../core/http";
import { toast } from "../../core/frame/toasts";
import { useTexts } from "../../core/i18n";
import { serviceImageUrl } from "../../core/service-image";
import { serviceUrl } from "../../core/service-addresses";
import { DescriptionPreview as Markdown } from "./DescriptionPreview";
import { errorText } from "../categories/categories-model";
import type { BaseProductRecord } from "../core/procedures";
import { useAdminRpc, useAdminSession } from "../core/session-context";
import { translate, translateToEnglishWithImages } from "../core/translation";
import {
  firstFormProblem,
  formatKeywords,
  parseSegments,
  parseStock,
  segmentTexts,
  translateAll,
  type ProductForm,
  type Segment,
} from "./products-model";
import { SegmentEditor } from "./SegmentEditor";

const AUTO_DELIVERY = "自动发货";

function formOf(product: BaseProductRecord | null): ProductForm {
  return {
    title: product?.title ?? "",
    titleEn: product?.title_en ?? "",
    price: product?.price != null ? String(product.price) : "",
    originPrice: product?.origin_price != null ? String(product.origin_price) : "",
    image: product?.image ?? "",
    payType: product?.pay_type || AUTO_DELIVERY,
    stock: String(product?.num ?? 0),
    keywords: formatKeywords(product?.keywords ?? "[]") ?? product?.keywords ?? "[]",
    content: product?.content ?? "",
  };
}

/** The base product form: a fresh one (`product` null) or one product's edit form. */
export function BaseProductForm({
  product,
  editing = false,
}: {
  product: BaseProductRecord | null;
  editing?: boolean;
}) {
  const t = useTexts("admin");
  const rpc = useAdminRpc();
  const session = useAdminSession();
  const save = rpc.products.create.useMutation();
  const list = rpc.products.listForAdmin.useQuery(undefined, { enabled: false });
  const [form, setForm] = useState<ProductForm>(() => formOf(product));
  const [id, setId] = useState<number | null>(product?.id ?? null);
  const [segments, setSegments] = useState<Segment[]>(() =>
    parseSegments(product?.content_segments, product?.content ?? "", product?.content_en ?? ""),
  );
  // A segment loaded with its English counts as translated.
  const remembered = useRef(new Map(segments.filter((s) => s.en.trim()).map((s) => [s.id, s.zh])));
  const [progress, setProgress] = useState<{ label: string; percent: number } | null>(null);
  const [preview, setPreview] = useState<null | "zh" | "en">(null);
  const [syncing, setSyncing] = useState(false);
  const fileInput = useRef<HTMLInputElement>(null);

  const set = (patch: Partial<ProductForm>) => setForm((f) => ({ ...f, ...patch }));
  const translateOne = (zh: string) => translateToEnglishWithImages(zh, session.fetch);
  const texts = segmentTexts(segments);
  const content = texts.zh || form.content;

  const upload = async (file: File) => {
    try {
      const response = await session.fetch(
        serviceUrl(`/api/admin/images/upload?filename=${encodeURIComponent(file.name)}`),
        { method: "POST", body: file, headers: { "Content-Type": file.type || "application/octet-stream" } },
      );
      const body = (await response.json().catch(() => null)) as { url?: unknown; error?: unknown } | null;
      if (!response.ok || typeof body?.url !== "string") {
        toast.error(typeof body?.error === "string" && body.error ? body.error : t("imageUploadFail"));
        return;
      }
      set({ image: body.url });
      toast.success(t("imageUploadSuccess"));
    } catch (error) {
      toast.error(errorText(error, t("imageUploadFail")));
    }
  };

  const formatKeywordField = (quiet: boolean) => {
    const formatted = formatKeywords(form.keywords);
    if (formatted === null) {
      toast.error(t("validateKeywordsInvalid"));
      return;
    }
    set({ keywords: formatted });
    if (!quiet) toast.success(t("formatKeywordsSuccess"));
  };

  const generateKeywords = async () => {
    if (!form.title.trim()) {
      toast.error(t("keywordsNeedTitle"));
      return;
    }
    try {
      const reply = await postJson(
        "/api/admin/keywords",
        {
          title: form.title.trim(),
          ...(form.titleEn.trim() && { titleEn: form.titleEn.trim() }),
          ...(texts.zh.trim() && { content: texts.zh }),
          ...(texts.en.trim() && { contentEn: texts.en }),
        },
        {},
        session.fetch,
      );
      const keywords = reply.body?.keywords;
      if (!reply.ok || !Array.isArray(keywords)) {
        const error = reply.body?.error;
        toast.error(typeof error === "string" && error ? error : t("keywordsGenFail"));
        return;
      }
      set({ keywords: JSON.stringify(keywords, null, 2) });
      toast.success(t("keywordsGenSuccess", { count: keywords.length }));
    } catch (error) {
      toast.error(errorText(error, t("keywordsGenFail")));
    }
  };

  const translateForm = async () => {
    if (!form.title.trim()) {
      toast.error(t("validateTitle"));
      return;
    }
    try {
      setProgress({ label: t("translateStageTitle"), percent: 6 });
      const titleEn = await translate(form.title.trim(), "en", session.fetch);
      set({ titleEn });
      const result = await translateAll(segments, remembered.current, translateOne, {
        force: true,
        onProgress: (done, total) =>
          setProgress({
            label: t("translateStageBody", { done, total }),
            percent: Math.round(((1 + done) / (1 + total)) * 100),
          }),
      });
      setSegments(result.segments);
      toast.success(t("toastTranslateSuccess"));
    } catch (error) {
      toast.error(errorText(error, t("toastTranslateFail")));
    } finally {
      setProgress(null);
    }
  };

  const openPreview = async (tab: "zh" | "en") => {
    setPreview(tab);
    if (tab !== "en") return;
    setSyncing(true);
    try {
      const result = await translateAll(segments, remembered.current, translateOne);
      setSegments(result.segments);
    } catch (error) {
      toast.error(errorText(error, t("toastTranslateFail")));
    } finally {
      setSyncing(false);
    }
  };

  const submit = async () => {
    const problem = firstFormProblem({ ...form, content }, editing, id);
    if (problem) {
      toast.error(t(problem));
      return;
    }
    let zh = form.content;
    let en: string | null = null;
    let json: string | null = null;
    try {
      const result = await translateAll(segments, remembered.current, translateOne);
      setSegments(result.segments);
      if (result.zh.trim()) {
        zh = result.zh;
        en = result.en || null;
        json = result.json;
        if (result.translated > 0) toast.info(t("segAutoSyncedEn", { count: result.translated }));
      }
    } catch {
      toast.error(t("segAutoSyncEnFail"));
      return;
    }
    const keywords = formatKeywords(form.keywords) ?? form.keywords;
    try {
      const reply = await save.mutateAsync({
        ...(editing && id !== null && { id }),
        title: form.title.trim(),
        title_en: form.titleEn.trim() || null,
        num: parseStock(form.stock),
        price: Number.parseFloat(form.price),
        origin_price: Number.parseFloat(form.originPrice),
        image: form.image.trim(),
        pay_type: form.payType || AUTO_DELIVERY,
        content: zh,
        content_en: en,
        content_segments: json,
        kami: "[]",
        keywords,
      });
      if (editing) setId(reply.id);
      toast.success(t(editing ? "updateSuccess" : "createSuccess", { title: form.title.trim() }));
      void list.refetch();
      if (!editing) {
        setForm(formOf(null));
        setSegments(parseSegments(null));
        remembered.current.clear();
      }
    } catch (error) {
      toast.error(errorText(error, t("saveFail")));
    }
  };

  return (
    <section className="admin-card products-form" data-form={editing ? "edit" : "create"}>
      <div className="admin-card-head">
        <div>
          <h3>{editing ? t("editTitle", { id: id ?? "" }) : t("createTitle")}</h3>
          <p className="admin-muted">{editing ? t("editDesc") : t("createDesc")}</p>
        </div>
      </div>

      <h4>{t("sectionBasics")}</h4>
      <div className="products-grid">
        <label className="admin-field">
          <span>{t("title")}</span>
          <input
            className="admin-input"
            name="title"
            value={form.title}
            onChange={(e) => set({ title: e.target.value })}
          />
        </label>
        <label className="admin-field">
          <span>{t("titleEn")}</span>
          <input
            className="admin-input"
            name="titleEn"
            value={form.titleEn}
            onChange={(e) => set({ titleEn: e.target.value })}
          />
        </label>
        <label className="admin-field">
          <span>{t("price")}</span>
          <input
            className="admin-input"
            name="price"
            inputMode="decimal"
            value={form.price}
            onChange={(e) => set({ price: e.target.value })}
          />
        </label>
        <label className="admin-field">
          <span>{t("originPrice")}</span>
          <input
            className="admin-input"
            name="originPrice"
            inputMode="decimal"
            value={form.originPrice}
            onChange={(e) => set({ originPrice: e.target.value })}
          />
        </label>
        <label className="admin-field">
          <span>{t("deliveryType")}</span>
          <select
            className="admin-input"
            value={form.payType}
            onChange={(e) => set({ payType: e.target.value })}
          >
            <option value={AUTO_DELIVERY}>{t("autoDelivery")}</option>
          </select>
        </label>
      </div>

      <h4>{t("sectionMedia")}</h4>
      <div className="products-media">
        {form.image.trim() ? (
          <img
            className="products-thumb"
            src={serviceImageUrl(form.image.trim())}
            alt=""
            width={64}
            height={64}
          />
        ) : (
          <div className="products-thumb products-thumb-empty">{t("imagePlaceholder")}</div>
        )}
        <div className="products-media-fields">
          <input
            ref={fileInput}
            type="file"
            accept="image/*"
            hidden
            data-testid="product-image-file"
            onChange={(e) => {
              const file = e.target.files?.[0];
              e.target.value = "";
              if (file) void upload(file);
            }}
          />
          <button
            type="button"
            className="admin-button admin-button-secondary"
            onClick={() => fileInput.current?.click()}
          >
            {t("uploadImage")}
          </button>
          <label className="admin-field">
            <span>{t("imageUrl")}</span>
            <input
              className="admin-input"
              name="image"
              value={form.image}
              onChange={(e) => set({ image: e.target.value })}
            />
          </label>
          <p className="admin-muted">{t("imageUploadHint")}</p>
        </div>
      </div>

      <h4>{t("sectionStockSeo")}</h4>
      <div className="products-grid">
        <label className="admin-field">
          <span>{t("stockLabel")}</span>
          <input
            className="admin-input"
            name="stock"
            inputMode="numeric"
            value={form.stock}
            onChange={(e) => set({ stock: e.target.value })}
          />
          <small>{t("stockHint")}</small>
        </label>
        <label className="admin-field products-keywords">
          <span>{t("keywordsJson")}</span>
          <textarea
            className="admin-input"
            name="keywords"
            rows={4}
            value={form.keywords}
            onChange={(e) => set({ keywords: e.target.value })}
            onBlur={() => formatKeywords(form.keywords) !== null && formatKeywordField(true)}
          />
        </label>
      </div>
      <div className="admin-toolbar">
        <button
          type="button"
          className="admin-button admin-button-secondary"
          onClick={() => void generateKeywords()}
        >
          {t("keywordsAiGenerate")}
        </button>
        <button
          type="button"
          className="admin-button admin-button-secondary"
          onClick={() => formatKeywordField(false)}
        >
          {t("validateAndFormat")}
        </button>
      </div>

      <h4>{t("description")}</h4>
      <SegmentEditor
        segments={segments}
        onChange={setSegments}
        remembered={remembered.current}
        translateOne={translateOne}
      />
      {progress && (
        <div className="products-progress" role="progressbar" aria-valuenow={progress.percent}>
          <div style={{ width: `${progress.percent}%` }} />
          <span>{progress.label}</span>
        </div>
      )}
      <div className="admin-toolbar products-actions">
        <button
          type="button"
          className="admin-button admin-button-secondary"
          disabled={progress !== null}
          onClick={() => void translateForm()}
        >
          {t("translate")}
        </button>
        <button
          type="button"
          className="admin-button admin-button-secondary"
          onClick={() => void openPreview("zh")}
        >
          {t("preview")}
        </button>
        <button
          type="button"
          className="admin-button admin-button-primary"
          disabled={save.isPending}
          onClick={() => void submit()}
        >
          {editing ? t("updateButton") : t("createButton")}
        </button>
      </div>

      {preview && (
        <div className="admin-dialog-overlay" role="presentation" onClick={() => setPreview(null)}>
          <div className="admin-dialog products-preview" role="dialog" onClick={(e) => e.stopPropagation()}>
            <div className="admin-toolbar">
              <button
                type="button"
                className={`admin-chip${preview === "zh" ? " products-tab-on" : ""}`}
                onClick={() => setPreview("zh")}
              >
                {t("previewZh")}
              </button>
              <button
                type="button"
                className={`admin-chip${preview === "en" ? " products-tab-on" : ""}`}
                onClick={() => void openPreview("en")}
              >
                {t("previewEn")}
              </button>
            </div>
            {preview === "zh" ? (
              <Markdown text={content} />
            ) : syncing ? (
              <p className="admin-muted">{t("previewEnSyncing")}</p>
            ) : texts.en ? (
              <Markdown text={texts.en} />
            ) : (
              <p className="admin-empty">{t("previewEnEmpty")}</p>
            )}
            <div className="admin-dialog-actions">
              <button
                type="button"
                className="admin-button admin-button-secondary"
                onClick={() => setPreview(null)}
              >
                {t("previewClose")}
              </button>
            </div>
          </div>
        </div>
      )}
    </section>
  );
}
