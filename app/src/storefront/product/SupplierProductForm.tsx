import { useState } from "react";
import { readRememberedEmail } from "../../shared/customer-email";
import { useCustomer } from "../../account";
import { pickTitle, useLocale, useTexts } from "../../core/i18n";
import { useRpc } from "../../core/rpc";
import { useRuntimeEnvironment } from "../../core/use-runtime-environment";
import { PaymentMethodChooser, SupplierOrderResult, useOrderPlacement } from "../../orders";
import { supplierTag } from "../catalogue/filters";
import { formatPrice, rateOf } from "../catalogue/price";
import { usePlatformCategories, useSubcategoryLists } from "../components/use-catalogue";
import { EmailField, QuantityField } from "./fields";
import { NotFoundCard } from "./NotFoundCard";
import { ProductHeader, ProductHeaderPlaceholder } from "./ProductHeader";
import { supplierPriceRange } from "./prices";
import { checkSupplierOrder } from "./purchase-checks";
import { readWholeNumber } from "./purchase-rules";
import { StickyCheckoutBar } from "../../shared/StickyCheckoutBar";
import { Badge, Card, ErrorLine, SubmitButton } from "./ui";
import { usePageTitle } from "./use-page-title";

/** An item of the instant account supplier, paid in crypto on the supplier's page. */
export function SupplierProductForm({ productId }: { productId: number }) {
  const t = useTexts("buy");
  const tHome = useTexts("home");
  const tDetail = useTexts("detail");
  const { locale } = useLocale();
  const { isMobileApp } = useRuntimeEnvironment();
  const { account } = useCustomer();
  const placement = useOrderPlacement("supplier");

  const query = useRpc().unifiedProducts.byId.useQuery({ id: `a-${productId}` });
  const item = query.data?.item ?? null;
  const rate = rateOf(query.data?.rate);
  const categories = usePlatformCategories().data;
  const subcategoryLists = useSubcategoryLists().data;

  const [quantity, setQuantity] = useState("1");
  // The last valid address typed survives a reload, as during a payment.
  const [email, setEmail] = useState(() => readRememberedEmail() ?? "");

  const title = item ? pickTitle(locale, item.title, item.titleEn) : "";
  usePageTitle(title);

  if (!item && !query.isPending) return <NotFoundCard />;
  // Once the order exists the buyer pays on the supplier's page; the form has done its part.
  if (placement.supplierOrder) return <SupplierOrderResult order={placement.supplierOrder} />;

  const submit = () => {
    const check = checkSupplierOrder({
      method: placement.method,
      quantity,
      email,
      loggedIn: !!account,
      totalStock: item?.totalStock ?? 0,
    });
    if (check.outcome === "comingSoon") return placement.showComingSoon();
    // Refusals go into the form's single red line, which placement also writes its failures into.
    if (check.outcome === "refused") return placement.showError(t(check.message.key, check.message.values));
    placement.showError("");
    placement.submit({
      form: "supplier",
      productId,
      quantity: check.quantity,
      email: account ? account.email : email,
      stock: item?.totalStock ?? 0,
      paymentSystem: placement.paymentSystem,
      locale,
    });
  };

  // The bar shows what the entered quantity costs at the lowest price.
  const barQuantity = Math.max(1, readWholeNumber(quantity) ?? 1);
  const barPrice = item ? formatPrice(item.minPrice * barQuantity, locale, rate) : "";

  return (
    <div className="space-y-4">
      {item ? (
        <ProductHeader
          icon={{
            icon: item.icon,
            title: item.title,
            category: item.category,
            subcategory: item.subcategory,
          }}
          badges={
            <>
              <Badge tone="blue">{t("cryptoBadge")}</Badge>
              <Badge tone="slate">
                {t("stock")} {item.totalStock}
              </Badge>
              {item.category && item.subcategory && (
                <Badge tone="slate">
                  <span data-shop-text="">{supplierTag(item, locale, categories, subcategoryLists)}</span>
                </Badge>
              )}
            </>
          }
          title={title}
        >
          <div className="flex flex-wrap items-baseline gap-x-3 gap-y-1">
            <span className="text-2xl font-bold text-blue-600 dark:text-blue-400">
              {supplierPriceRange(item, locale, rate)}
            </span>
            {!!item.rating && item.rating > 0 && (
              <span className="text-sm text-amber-600 dark:text-amber-400">
                ★ {item.rating.toFixed(1)}
                {!!item.rejectRate && item.rejectRate > 0 && (
                  <span className="ml-2 text-slate-500 dark:text-slate-400">
                    {tHome("rejectRate", { rate: item.rejectRate.toFixed(1) })}
                  </span>
                )}
              </span>
            )}
          </div>
        </ProductHeader>
      ) : (
        <ProductHeaderPlaceholder />
      )}

      <Card className="space-y-5">
        <EmailField value={email} onChange={setEmail} accountEmail={account?.email} />
        <QuantityField value={quantity} onChange={setQuantity} min={1} max={item?.totalStock} />
        <div>
          <PaymentMethodChooser placement={placement} />
          {placement.errorLine && <ErrorLine>{placement.errorLine}</ErrorLine>}
        </div>
        <p className="text-xs text-slate-500 dark:text-slate-400">{t("supplierFooter")}</p>
        {!isMobileApp && (
          <SubmitButton className="w-full" disabled={!item} loading={placement.loading} onClick={submit}>
            {placement.loading ? t("submitting") : t("submit")}
          </SubmitButton>
        )}
      </Card>

      <StickyCheckoutBar
        context={title}
        total={barPrice && tDetail("priceFrom", { price: barPrice })}
        submitLabel={placement.loading ? t("submitting") : t("submit")}
        disabled={!item}
        loading={placement.loading}
        onSubmit={submit}
      />
    </div>
  );
}
