import type { ReactNode } from "react";
import { useParams } from "react-router";
import { useLocale, useTexts } from "../core/i18n";
import { useRpc } from "../core/rpc";
import { BaseProductForm } from "./product/BaseProductForm";
import { LegacyProductForm } from "./product/LegacyProductForm";
import { Markdown } from "./product/Markdown";
import { NotFoundCard } from "./product/NotFoundCard";
import { parseProductId, type ProductRef } from "./product/product-id";
import { legacyContentOf } from "./product/purchase-rules";
import { SupplierProductForm } from "./product/SupplierProductForm";
import { Card, CardHeading, Skeleton } from "./product/ui";

/** The purchase page ("/orders/buy/:id" and "/buy/:id"): the form that fits the product. */
export function ProductPage() {
  const ref = parseProductId(useParams().id);
  return (
    <div className="buy-shell" data-page="product">
      {/* A new product starts with a fresh form. */}
      {ref ? <ProductForms key={ref.routeId} product={ref} /> : <NotFoundCard />}
    </div>
  );
}

function ProductForms({ product }: { product: ProductRef }) {
  if (product.source === "accs") {
    return (
      <NarrowColumn>
        <SupplierProductForm productId={product.id} />
      </NarrowColumn>
    );
  }
  return <DomesticProduct product={product} />;
}

/** The shop's own products: types and variants when the detail is "social", else the older single-price form. */
function DomesticProduct({ product }: { product: ProductRef }) {
  const t = useTexts("buy");
  const { locale } = useLocale();
  const rpc = useRpc();
  const detailQuery = rpc.unifiedProducts.baseProductDetail.useQuery(product.routeId, { staleTime: 30_000 });
  const detail = detailQuery.data ?? null;
  const social = detail?.kind === "social";
  // A failed detail counts as answered: the product may still be an older one.
  const legacyQuery = rpc.products.byId.useQuery(product.id, { enabled: !detailQuery.isPending && !social });

  if (detailQuery.isPending) return <WidePlaceholder />;
  if (detail && social) {
    return (
      <div className="mx-auto max-w-6xl">
        <BaseProductForm productId={product.id} detail={detail} />
      </div>
    );
  }
  if (legacyQuery.isPending) return <NarrowPlaceholder />;

  const item = legacyQuery.data?.item ?? null;
  if (!item && !detail) return <NotFoundCard />;
  const content = item ? legacyContentOf(locale, item) : "";
  if (!content) {
    return (
      <NarrowColumn>
        <LegacyProductForm productId={product.id} />
      </NarrowColumn>
    );
  }
  return (
    <div className="mx-auto grid max-w-6xl items-start gap-6 lg:grid-cols-[minmax(0,1fr)_minmax(0,30rem)]">
      <Card>
        <CardHeading>{t("productDetail")}</CardHeading>
        <Markdown text={content} />
      </Card>
      <LegacyProductForm productId={product.id} />
    </div>
  );
}

function NarrowColumn({ children }: { children: ReactNode }) {
  return <div className="mx-auto max-w-xl">{children}</div>;
}

function WidePlaceholder() {
  return (
    <div className="mx-auto max-w-6xl space-y-6" aria-busy>
      <Skeleton className="h-32 w-full rounded-2xl" />
      <div className="grid gap-6 lg:grid-cols-[minmax(0,1fr)_minmax(0,28rem)]">
        <Skeleton className="h-80 rounded-2xl" />
        <Skeleton className="h-[28rem] rounded-2xl" />
      </div>
    </div>
  );
}

function NarrowPlaceholder() {
  return (
    <div className="mx-auto max-w-xl space-y-4" aria-busy>
      <Skeleton className="h-32 w-full rounded-2xl" />
      <Skeleton className="h-72 w-full rounded-2xl" />
    </div>
  );
}
