import { useEffect, useState } from "react";
import { readRememberedEmail } from "../../shared/customer-email";
import { useCustomer } from "../../account";
import { toast } from "../../core/frame";
import { pickTitle, useLocale, useTexts } from "../../core/i18n";
import { useRpc } from "../../core/rpc";
import { useRuntimeEnvironment } from "../../core/use-runtime-environment";
import { PaymentMethodChooser, useOrderPlacement } from "../../orders";
import { EmailField, QuantityField } from "./fields";
import { ProductHeader, ProductHeaderPlaceholder } from "./ProductHeader";
import { legacyTotal } from "./prices";
import { checkLegacyOrder } from "./purchase-checks";
import { QUANTITY_PATTERN, readWholeNumber } from "./purchase-rules";
import { readStoredLegacyAnswer, storeLegacyAnswer } from "./purchase-storage";
import { StickyCheckoutBar } from "../../shared/StickyCheckoutBar";
import { Badge, Card, FormerPrice, SubmitButton } from "./ui";
import { usePageTitle } from "./use-page-title";

const AUTO_DELIVERY = "自动发货";

/** An older single-price product, paid in yuan. */
export function LegacyProductForm({ productId }: { productId: number }) {
  const t = useTexts("buy");
  const tDetail = useTexts("detail");
  const { locale } = useLocale();
  const { isMobileApp } = useRuntimeEnvironment();
  const { account } = useCustomer();
  const placement = useOrderPlacement("legacy");

  const query = useRpc().products.byId.useQuery(productId);
  // The last answer seen on this device stands in until the service answers.
  const [stored] = useState(() => readStoredLegacyAnswer(productId));
  useEffect(() => {
    if (query.data) storeLegacyAnswer(productId, query.data);
  }, [productId, query.data]);
  const item = (query.data ?? stored)?.item ?? null;

  const [quantity, setQuantity] = useState("1");
  // The last valid address typed survives a reload, as during a payment.
  const [email, setEmail] = useState(() => readRememberedEmail() ?? "");

  const title = item ? pickTitle(locale, item.title, item.title_en) : "";
  usePageTitle(title);

  const stock = item?.num ?? 0;
  const submitDisabled = !item || stock <= 0;
  const payType =
    item?.pay_type && locale !== "zh" && item.pay_type === AUTO_DELIVERY
      ? tDetail("payTypeAutoDelivery")
      : item?.pay_type;

  const submit = () => {
    const check = checkLegacyOrder({ method: placement.method, quantity, email, loggedIn: !!account, stock });
    if (check.outcome === "comingSoon") return placement.showComingSoon();
    if (check.outcome === "refused") return void toast.error(t(check.message.key, check.message.values));
    if (!item) return;
    placement.submit({
      form: "legacy",
      productId,
      quantity: check.quantity,
      email: account ? account.email : email,
      stock,
      unitPrice: item.price,
      locale,
    });
  };

  return (
    <div className="space-y-4">
      {item ? (
        <ProductHeader
          icon={{ title: item.title }}
          iconSize={96}
          badges={
            <>
              {payType && <Badge tone="green">{payType}</Badge>}
              <Badge tone="slate">
                {t("stock")} {stock}
              </Badge>
            </>
          }
          title={title}
        >
          <div className="flex items-baseline gap-2">
            <span className="text-2xl font-bold text-blue-600 dark:text-blue-400">¥{item.price}</span>
            {!!item.origin_price && item.origin_price > 0 && <FormerPrice>¥{item.origin_price}</FormerPrice>}
          </div>
        </ProductHeader>
      ) : (
        <ProductHeaderPlaceholder iconSize={96} />
      )}

      <Card className="space-y-5">
        <EmailField value={email} onChange={setEmail} accountEmail={account?.email} />
        <QuantityField
          value={quantity}
          onChange={setQuantity}
          min={1}
          max={stock}
          error={quantity !== "" && !QUANTITY_PATTERN.test(quantity) ? t("errorInvalidQuantity") : null}
        />
        <PaymentMethodChooser placement={placement} />
        <p className="text-xs text-slate-500 dark:text-slate-400">{t("autoDelivery")}</p>
        {!isMobileApp && (
          <SubmitButton className="w-full" loading={placement.loading} onClick={submit}>
            {t("submit")}
          </SubmitButton>
        )}
      </Card>

      <StickyCheckoutBar
        context={title}
        total={item ? legacyTotal(item.price, readWholeNumber(quantity)) : "¥—"}
        submitLabel={t("submit")}
        disabled={submitDisabled}
        loading={placement.loading}
        onSubmit={submit}
      />
    </div>
  );
}
