import { useState } from "react";
import { readRememberedEmail } from "../../shared/customer-email";
import { useCustomer } from "../../account";
import { toast } from "../../core/frame";
import { pickTitle, useLocale, useTexts } from "../../core/i18n";
import type { ProductDetail, ProductType, ProductVariant } from "../../core/rpc";
import { useRuntimeEnvironment } from "../../core/use-runtime-environment";
import { PaymentMethodChooser, useOrderPlacement } from "../../orders";
import { rateOf } from "../catalogue/price";
import { EmailField, QuantityField } from "./fields";
import { Markdown } from "./Markdown";
import { ProductHeader } from "./ProductHeader";
import { formatForMethod, orderTotal } from "./prices";
import { checkBaseOrder, quantityMessage, type BuyMessage } from "./purchase-checks";
import {
  accountDetailsOf,
  clampVariantPage,
  descriptionOf,
  effectiveQuantity,
  isBatchRule,
  isSupplierUnavailable,
  isValidQuantity,
  maxOrderableOf,
  quantityRuleOf,
  submitLabelOf,
  typeLabel,
  unitPriceOf,
  variantLabel,
  variantPageCount,
  variantsOnPage,
} from "./purchase-rules";
import { useCountUp } from "./shared-visuals";
import { StickyCheckoutBar } from "../../shared/StickyCheckoutBar";
import { Badge, Card, CardHeading, FieldLabel, FormerPrice, SubmitButton } from "./ui";
import { usePageTitle } from "./use-page-title";

/** The shop's own product: a type, a variant, a quantity and the delivery e-mail. */
export function BaseProductForm({ productId, detail }: { productId: number; detail: ProductDetail }) {
  const t = useTexts("buy");
  const { locale } = useLocale();
  usePageTitle(pickTitle(locale, detail.title, detail.titleEn));

  const types = detail.subcategories ?? [];
  if (types.length === 0) return <Card>{t("noTypes")}</Card>;
  return <BaseProductFormWithTypes productId={productId} detail={detail} types={types} />;
}

const optionClass =
  "w-full rounded-xl border px-3 py-2.5 text-left transition-colors " +
  "border-slate-200 bg-white hover:border-blue-300 dark:border-slate-700 dark:bg-slate-900 dark:hover:border-blue-700 " +
  "aria-pressed:border-blue-500 aria-pressed:bg-blue-50 aria-pressed:ring-1 aria-pressed:ring-blue-500 " +
  "dark:aria-pressed:border-blue-400 dark:aria-pressed:bg-blue-950/60 dark:aria-pressed:ring-blue-400 " +
  "disabled:cursor-not-allowed disabled:opacity-45";

const pagerClass =
  "rounded-lg border border-slate-200 px-3 py-1 text-sm hover:bg-slate-50 disabled:opacity-40 " +
  "dark:border-slate-700 dark:hover:bg-slate-800";

function BaseProductFormWithTypes({
  productId,
  detail,
  types,
}: {
  productId: number;
  detail: ProductDetail;
  types: ProductType[];
}) {
  const t = useTexts("buy");
  const tCommon = useTexts("common");
  const tDetail = useTexts("detail");
  const { locale } = useLocale();
  const { isMobileApp } = useRuntimeEnvironment();
  const { account } = useCustomer();

  const [typeIndex, setTypeIndex] = useState(0);
  const [chosenVariantId, setChosenVariantId] = useState<ProductVariant["externalId"] | null>(null);
  const [variantPage, setVariantPage] = useState(0);
  const [quantity, setQuantity] = useState(() => String(quantityRuleOf(types[0]).min));
  // The last valid address typed survives a reload, as during a payment.
  const [email, setEmail] = useState(() => readRememberedEmail() ?? "");

  const type = types[typeIndex] ?? types[0]!;
  const variants = type.variants ?? [];
  const variant = variants.find((v) => v.externalId === chosenVariantId) ?? variants[0];
  const rule = quantityRuleOf(type);
  const batch = isBatchRule(rule);
  const rate = rateOf(detail.rate);
  const unitPrice = unitPriceOf(type, variant);
  const shownUnitPrice = useCountUp(unitPrice);
  const units = effectiveQuantity(quantity, rule);
  const total = orderTotal(unitPrice, units);
  // Placement checks the crypto minimums and the balance against the total.
  const placement = useOrderPlacement("base", { totalUsd: total });

  const price = (usd: number) => formatForMethod(usd, placement.method, rate);
  const say = (message: BuyMessage) => t(message.key, message.values);
  const stockText = (stock: number) => (stock > 0 ? `${t("stock")} ${stock}` : t("noStock"));
  const quantityError =
    quantity !== "" && !isValidQuantity(quantity, rule) ? say(quantityMessage(rule)) : null;
  const page = clampVariantPage(variantPage, variants.length);
  const pages = variantPageCount(variants.length);
  const accountDetails = accountDetailsOf(locale, variant);
  const submitLabel = submitLabelOf(variant);
  const submitText = submitLabel === "soldOut" ? tCommon("soldOut") : t(submitLabel);
  const submitDisabled = (variant !== undefined && maxOrderableOf(variant) <= 0) || placement.blocked;

  const chooseType = (index: number) => {
    setTypeIndex(index);
    setChosenVariantId(null);
    setVariantPage(0);
    setQuantity(String(quantityRuleOf(types[index]).min));
  };

  const submit = () => {
    const check = checkBaseOrder({
      method: placement.method,
      type,
      variant,
      quantity,
      email,
      loggedIn: !!account,
    });
    if (check.outcome === "comingSoon") return placement.showComingSoon();
    if (check.outcome === "refused") return void toast.error(say(check.message));
    if (!variant) return;
    placement.submit({
      form: "base",
      productId,
      quantity: check.quantity,
      email: account ? account.email : email,
      productType: type.subcategory,
      variantExternalId: variant.externalId,
      logicalVariantId: variant.logicalVariantId,
      sourcingMode: variant.sourcingMode,
      stock: variant.stock,
      maxOrderableQty: maxOrderableOf(variant),
      unitPrice,
      rate,
      locale,
    });
  };

  const form = (
    <Card className="space-y-5">
      <div>
        <FieldLabel>{t("selectType")}</FieldLabel>
        <div className="grid gap-2 sm:grid-cols-2" role="group" aria-label={t("selectType")}>
          {types.map((option, index) => (
            <button
              key={option.subcategory}
              type="button"
              aria-pressed={index === typeIndex}
              onClick={() => chooseType(index)}
              className={`${optionClass} ${option.stock > 0 ? "" : "opacity-50"}`}
            >
              <span className="block text-sm font-medium" data-shop-text="">
                {typeLabel(locale, option)}
              </span>
              <span className="mt-0.5 block text-xs text-slate-600 dark:text-slate-300">
                <span className="font-semibold text-blue-600 dark:text-blue-400">
                  {price(option.sellPrice)}
                </span>{" "}
                {!!option.originPrice && option.originPrice > 0 && (
                  <FormerPrice>{price(option.originPrice)}</FormerPrice>
                )}
                {" · "}
                {stockText(option.stock)}
              </span>
            </button>
          ))}
        </div>
      </div>

      {variants.length > 0 ? (
        <div>
          <FieldLabel>{t("selectVariant")}</FieldLabel>
          <div className="space-y-2" role="group" aria-label={t("selectVariant")}>
            {variantsOnPage(variants, page).map((option) => (
              <button
                key={String(option.externalId)}
                type="button"
                aria-pressed={option.externalId === variant?.externalId}
                disabled={option.stock <= 0}
                onClick={() => setChosenVariantId(option.externalId)}
                className={`${optionClass} flex items-center justify-between gap-3`}
              >
                <span className="min-w-0 text-sm font-medium break-words" data-shop-text="">
                  {variantLabel(locale, option)}
                </span>
                <span className="shrink-0 text-xs text-slate-600 dark:text-slate-300">
                  <span className="font-semibold text-blue-600 dark:text-blue-400">
                    {price(unitPriceOf(type, option))}
                    {batch && t("perUnit")}
                  </span>
                  {" · "}
                  {stockText(option.stock)}
                </span>
              </button>
            ))}
          </div>
          {pages > 1 && (
            <div className="mt-3 flex items-center justify-center gap-3 text-sm">
              <button
                type="button"
                className={pagerClass}
                disabled={page === 0}
                onClick={() => setVariantPage(page - 1)}
              >
                {t("prevPage")}
              </button>
              <span className="tabular-nums text-slate-600 dark:text-slate-300">
                {page + 1} / {pages}
              </span>
              <button
                type="button"
                className={pagerClass}
                disabled={page >= pages - 1}
                onClick={() => setVariantPage(page + 1)}
              >
                {t("nextPage")}
              </button>
            </div>
          )}
        </div>
      ) : (
        <p className="text-sm text-slate-600 dark:text-slate-300">{t("noStock")}</p>
      )}

      {accountDetails && (
        <div className="rounded-xl border border-slate-200 bg-slate-50 p-3 dark:border-slate-700 dark:bg-slate-800/50">
          <div className="mb-1.5 text-sm font-medium">{t("accountDetails")}</div>
          <Markdown text={accountDetails} />
        </div>
      )}

      <div className="rounded-xl bg-slate-50 p-4 dark:bg-slate-800/60">
        <div className="flex flex-wrap items-baseline gap-x-2">
          <span className="text-3xl font-bold text-blue-600 tabular-nums dark:text-blue-400">
            {price(shownUnitPrice)}
          </span>
          {batch && <span className="text-sm text-slate-600 dark:text-slate-300">{t("perUnit")}</span>}
          {!!variant?.originPrice && variant.originPrice > 0 && (
            <FormerPrice>{price(variant.originPrice)}</FormerPrice>
          )}
        </div>
        {batch && (
          <div className="mt-2 flex items-center justify-between text-sm text-slate-600 dark:text-slate-300">
            <span>{t("totalQty", { qty: units })}</span>
            <span>
              {t("totalLabel")}{" "}
              <strong className="text-base text-slate-900 dark:text-slate-100">{price(total)}</strong>
            </span>
          </div>
        )}
      </div>

      <EmailField value={email} onChange={setEmail} accountEmail={account?.email} />

      <QuantityField
        value={quantity}
        onChange={setQuantity}
        min={rule.min}
        step={rule.step}
        max={variant?.stock}
        hint={batch ? t("minOrderHint", { min: rule.min, step: rule.step }) : undefined}
        error={quantityError}
      />

      {isSupplierUnavailable(variant) && (
        <p className="rounded-lg bg-amber-50 px-3 py-2 text-sm text-amber-800 dark:bg-amber-950/50 dark:text-amber-300">
          {t("supplierUnavailableHint")}
        </p>
      )}

      <PaymentMethodChooser placement={placement} />

      {!isMobileApp && (
        <SubmitButton
          className="w-full"
          disabled={submitDisabled}
          loading={placement.loading}
          onClick={submit}
        >
          {submitText}
        </SubmitButton>
      )}
    </Card>
  );

  const description = (
    <DescriptionCard text={descriptionOf(locale, detail, type)} collapsible={isMobileApp} />
  );

  return (
    <div className="space-y-6">
      <ProductHeader
        icon={{ icon: detail.icon, title: detail.title, category: detail.category }}
        badges={<Badge tone="green">{tDetail("autoDeliveryBadge")}</Badge>}
        title={pickTitle(locale, detail.title, detail.titleEn)}
      />
      {isMobileApp ? (
        <div className="space-y-4">
          {form}
          {description}
        </div>
      ) : (
        <div className="grid items-start gap-6 lg:grid-cols-[minmax(0,1fr)_minmax(0,28rem)]">
          <div className="order-2 lg:order-1">{description}</div>
          <div className="order-1 lg:order-2">{form}</div>
        </div>
      )}
      <StickyCheckoutBar
        context={`${typeLabel(locale, type)} · ×${units}`}
        total={price(total)}
        totalLabel={t("totalLabel")}
        submitLabel={submitText}
        disabled={submitDisabled}
        loading={placement.loading}
        onSubmit={submit}
      />
    </div>
  );
}

/** The description, or "no introduction"; in the mobile app cut short until expanded. */
function DescriptionCard({ text, collapsible }: { text: string; collapsible: boolean }) {
  const t = useTexts("buy");
  const [expanded, setExpanded] = useState(false);
  const body = text ? (
    <Markdown text={text} />
  ) : (
    <p className="text-sm text-slate-600 dark:text-slate-300">{t("noIntro")}</p>
  );

  return (
    <Card>
      <CardHeading>{t("productDetail")}</CardHeading>
      {collapsible && !expanded ? (
        <div className="relative max-h-[11rem] overflow-hidden">
          {body}
          <div className="pointer-events-none absolute inset-x-0 bottom-0 h-16 bg-linear-to-t from-white dark:from-slate-900" />
        </div>
      ) : (
        body
      )}
      {collapsible && (
        <button
          type="button"
          aria-expanded={expanded}
          onClick={() => setExpanded(!expanded)}
          className="mt-3 w-full rounded-lg py-2 text-sm font-medium text-blue-600 hover:bg-slate-50 dark:text-blue-400 dark:hover:bg-slate-800"
        >
          {expanded ? t("collapseDetail") : t("expandDetail")}
        </button>
      )}
    </Card>
  );
}
