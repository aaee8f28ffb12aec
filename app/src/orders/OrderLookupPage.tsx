import * as Tabs from "@radix-ui/react-tabs";
import { useState, type ReactNode } from "react";
import { SkeletonCard, useCustomer } from "../account";
import { MyOrdersList } from "./MyOrdersList";
import { DocumentIcon, EnvelopeIcon } from "../app/components/icons";
import { AppLink } from "../core/frame";
import { useTexts } from "../core/i18n";
import { isValidEmail } from "../shared/customer-email";
import { OrderHeaderBand } from "./order-page-parts";
import { emailOrdersPath, orderDetailPath } from "./order-record";
import { card, input, mutedText, secondaryButton, skeletonBar } from "../shared/ui";
import { errorText, primaryButton } from "./ui";

type TabKey = "email" | "order_num";

interface LookupTabProps {
  tab: TabKey;
  description: string;
  label: string;
  placeholder: string;
  icon: ReactNode;
  type: "email" | "text";
  value: string;
  onChange(value: string): void;
  /** Where the query leads, or null while it cannot be asked. */
  target: string | null;
  error: string | null;
}

/** One way of looking orders up: a field and the link its value leads to. */
function LookupTab({
  tab,
  description,
  label,
  placeholder,
  icon,
  type,
  value,
  onChange,
  target,
  error,
}: LookupTabProps) {
  const t = useTexts("order");
  return (
    <Tabs.Content value={tab} className="space-y-4 p-5 outline-none">
      <p className={`m-0 ${mutedText}`}>{description}</p>
      <label className="block space-y-1.5">
        <span className="text-sm font-medium text-slate-700 dark:text-slate-300">{label}</span>
        <span className="relative block">
          <span className="pointer-events-none absolute top-1/2 left-3.5 -translate-y-1/2 text-slate-400">
            {icon}
          </span>
          <input
            type={type}
            className={`${input} pl-10`}
            placeholder={placeholder}
            value={value}
            autoComplete={type === "email" ? "email" : "off"}
            onChange={(event) => onChange(event.target.value)}
          />
        </span>
      </label>
      {error && <p className={`m-0 ${errorText}`}>{error}</p>}
      <div className="flex gap-2">
        <AppLink
          href={target ?? ""}
          aria-disabled={target === null}
          tabIndex={target === null ? -1 : undefined}
          className={`${primaryButton} ${target === null ? "pointer-events-none opacity-50" : ""}`}
          onClick={(event) => {
            if (target === null) event.preventDefault();
          }}
        >
          {t("query")}
        </AppLink>
        <button type="button" className={secondaryButton} onClick={() => onChange("")}>
          {t("reset")}
        </button>
      </div>
    </Tabs.Content>
  );
}

function LookupPanel() {
  const t = useTexts("order");
  const buy = useTexts("buy");
  const [tab, setTab] = useState<TabKey>("email");
  const [email, setEmail] = useState("");
  const [orderId, setOrderId] = useState("");
  const emailValid = email !== "" && isValidEmail(email);

  const tabClass =
    "flex-1 cursor-pointer border-0 border-b-2 border-transparent bg-transparent px-4 py-3 text-sm font-medium text-slate-500 data-[state=active]:border-blue-600 data-[state=active]:text-blue-700 dark:text-slate-400 dark:data-[state=active]:border-blue-400 dark:data-[state=active]:text-blue-300";

  return (
    <section className={`${card} p-0`}>
      <div className="flex flex-wrap items-center justify-between gap-2 border-b border-slate-100 px-5 py-4 dark:border-slate-800">
        <div>
          <h2 className="m-0 text-base font-semibold">{t("searchPlatform")}</h2>
          <p className={`m-0 mt-0.5 text-xs ${mutedText}`}>{t("searchHint")}</p>
        </div>
        <span className="rounded-full bg-blue-50 px-2.5 py-1 text-xs font-semibold text-blue-700 dark:bg-blue-950/60 dark:text-blue-300">
          {t("last5")}
        </span>
      </div>
      <Tabs.Root value={tab} onValueChange={(value) => setTab(value as TabKey)}>
        <Tabs.List className="flex border-b border-slate-100 dark:border-slate-800">
          <Tabs.Trigger value="email" className={tabClass}>
            {t("emailTab")}
          </Tabs.Trigger>
          <Tabs.Trigger value="order_num" className={tabClass}>
            {t("orderTab")}
          </Tabs.Trigger>
        </Tabs.List>
        <LookupTab
          tab="email"
          description={t("emailDesc")}
          label={t("email")}
          placeholder={t("emailPlaceholder")}
          icon={<EnvelopeIcon size={18} />}
          type="email"
          value={email}
          onChange={setEmail}
          target={emailValid ? emailOrdersPath(email) : null}
          error={email !== "" && !emailValid ? buy("errorInvalidEmail") : null}
        />
        <LookupTab
          tab="order_num"
          description={t("orderIdDesc")}
          label={t("orderId")}
          placeholder={t("orderIdPlaceholder")}
          icon={<DocumentIcon size={18} />}
          type="text"
          value={orderId}
          onChange={setOrderId}
          target={orderId !== "" ? orderDetailPath(orderId) : null}
          error={null}
        />
      </Tabs.Root>
    </section>
  );
}

/** Logged-in customers see their orders; visitors look orders up by e-mail or number. */
export function OrderLookupPage() {
  const t = useTexts("order");
  const customer = useCustomer();
  const mode = customer.isLoggedIn ? "mine" : customer.isLoading ? "loading" : "search";

  return (
    <div data-page="order-lookup" data-mode={mode} className="mx-auto w-full max-w-3xl space-y-4">
      {mode === "loading" && (
        <>
          <OrderHeaderBand
            label={t("search")}
            title={
              <span
                className={`${skeletonBar} block h-7 w-48 bg-slate-700 dark:bg-slate-800`}
                aria-hidden="true"
              />
            }
          />
          <SkeletonCard />
        </>
      )}
      {mode === "mine" && (
        <>
          <OrderHeaderBand label={t("search")} title={t("myOrdersTitle")} />
          <MyOrdersList />
        </>
      )}
      {mode === "search" && (
        <>
          <OrderHeaderBand label={t("search")} title={t("searchTitle")}>
            <p className="m-0 mt-2 max-w-xl text-sm text-slate-300">{t("searchDesc")}</p>
          </OrderHeaderBand>
          <LookupPanel />
        </>
      )}
    </div>
  );
}
