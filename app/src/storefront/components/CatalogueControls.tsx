import * as DropdownMenu from "@radix-ui/react-dropdown-menu";
import type { ReactNode } from "react";
import { CheckIcon, ChevronIcon, LayersIcon, MagnifierIcon } from "../../app/components/icons";
import { useTexts } from "../../core/i18n";
import {
  samePlatformChoice,
  toggleChoice,
  type PlatformChoice,
  type PlatformOption,
  type StockChoice,
} from "../catalogue/filters";

const TRIGGER_CLASS =
  "inline-flex h-10 max-w-[16rem] items-center gap-2 rounded-xl border border-slate-200 bg-white px-3 text-sm text-slate-700 shadow-sm outline-none transition hover:border-slate-300 focus-visible:ring-2 focus-visible:ring-blue-500/40 data-[state=open]:border-blue-400 dark:border-slate-700 dark:bg-slate-900 dark:text-slate-200 dark:hover:border-slate-600";
const MENU_CLASS =
  "z-50 max-h-[min(24rem,var(--radix-dropdown-menu-content-available-height))] min-w-[12rem] overflow-y-auto rounded-xl border border-slate-200 bg-white p-1 text-sm text-slate-700 shadow-xl shadow-slate-900/10 dark:border-slate-700 dark:bg-slate-900 dark:text-slate-200";
const ITEM_CLASS =
  "flex cursor-pointer items-center justify-between gap-3 rounded-lg px-2.5 py-2 outline-none select-none data-[highlighted]:bg-slate-100 data-[state=open]:bg-slate-100 dark:data-[highlighted]:bg-slate-800 dark:data-[state=open]:bg-slate-800";

function MenuItem({
  current,
  onSelect,
  children,
}: {
  current: boolean;
  onSelect: () => void;
  children: ReactNode;
}) {
  return (
    <DropdownMenu.Item className={ITEM_CLASS} onSelect={onSelect} data-current={current || undefined}>
      <span className={`truncate ${current ? "font-semibold text-blue-600 dark:text-blue-400" : ""}`}>
        {children}
      </span>
      {current && <CheckIcon className="shrink-0 text-blue-600 dark:text-blue-400" />}
    </DropdownMenu.Item>
  );
}

export interface PlatformPickerProps {
  platforms: readonly PlatformOption[];
  value: PlatformChoice | null;
  onChange: (value: PlatformChoice | null) => void;
}

/** Platform and, for platforms that have them, one of their subcategories. */
export function PlatformPicker({ platforms, value, onChange }: PlatformPickerProps) {
  const t = useTexts("home");
  const choose = (next: PlatformChoice) => onChange(toggleChoice(value, next, samePlatformChoice));
  const isCurrent = (choice: PlatformChoice) => value !== null && samePlatformChoice(value, choice);

  const chosen = value && platforms.find((platform) => platform.code === value.platform);
  const chosenSub = value?.subcategory && chosen?.subcategories.find((sub) => sub.name === value.subcategory);
  const label = value
    ? [
        chosen?.label ?? value.platform,
        ...(value.subcategory ? [chosenSub ? chosenSub.label : value.subcategory] : []),
      ].join(" · ")
    : t("allCategories");

  return (
    <DropdownMenu.Root>
      <DropdownMenu.Trigger
        className={TRIGGER_CLASS}
        aria-label={t("filterByCategory")}
        data-catalogue-picker=""
      >
        <LayersIcon className="shrink-0 text-slate-400" />
        <span className="truncate">{label}</span>
        <ChevronIcon className="shrink-0 text-slate-400" />
      </DropdownMenu.Trigger>
      <DropdownMenu.Portal>
        <DropdownMenu.Content className={MENU_CLASS} align="start" sideOffset={6}>
          <MenuItem current={value === null} onSelect={() => onChange(null)}>
            {t("allCategories")}
          </MenuItem>
          {platforms.map((platform) =>
            platform.subcategories.length === 0 ? (
              <MenuItem
                key={platform.code}
                current={isCurrent({ platform: platform.code })}
                onSelect={() => choose({ platform: platform.code })}
              >
                {platform.label}
              </MenuItem>
            ) : (
              <DropdownMenu.Sub key={platform.code}>
                <DropdownMenu.SubTrigger className={ITEM_CLASS}>
                  <span
                    className={`truncate ${value?.platform === platform.code ? "font-semibold text-blue-600 dark:text-blue-400" : ""}`}
                  >
                    {platform.label}
                  </span>
                  <ChevronIcon direction="right" className="shrink-0 text-slate-400" />
                </DropdownMenu.SubTrigger>
                <DropdownMenu.Portal>
                  <DropdownMenu.SubContent className={MENU_CLASS} sideOffset={6} alignOffset={-4}>
                    <MenuItem
                      current={isCurrent({ platform: platform.code })}
                      onSelect={() => choose({ platform: platform.code })}
                    >
                      {t("allOfPlatform", { platform: platform.label })}
                    </MenuItem>
                    {platform.subcategories.map((sub) => (
                      <MenuItem
                        key={sub.name}
                        current={isCurrent({ platform: platform.code, subcategory: sub.name })}
                        onSelect={() => choose({ platform: platform.code, subcategory: sub.name })}
                      >
                        {sub.label}
                      </MenuItem>
                    ))}
                  </DropdownMenu.SubContent>
                </DropdownMenu.Portal>
              </DropdownMenu.Sub>
            ),
          )}
        </DropdownMenu.Content>
      </DropdownMenu.Portal>
    </DropdownMenu.Root>
  );
}

const STOCK_LABELS: Record<StockChoice, string> = { inStock: "filterInStock", soldOut: "filterOutOfStock" };

export function StockPicker({
  value,
  onChange,
}: {
  value: StockChoice | null;
  onChange: (value: StockChoice | null) => void;
}) {
  const t = useTexts("home");
  return (
    <DropdownMenu.Root>
      <DropdownMenu.Trigger
        className={TRIGGER_CLASS}
        aria-label={t("filterByStock")}
        data-catalogue-picker=""
      >
        <span
          className={`size-2 shrink-0 rounded-full ${
            value === "inStock" ? "bg-emerald-500" : value === "soldOut" ? "bg-slate-400" : "bg-blue-500"
          }`}
        />
        <span className="truncate">{value ? t(STOCK_LABELS[value]) : t("allStatus")}</span>
        <ChevronIcon className="shrink-0 text-slate-400" />
      </DropdownMenu.Trigger>
      <DropdownMenu.Portal>
        <DropdownMenu.Content className={MENU_CLASS} align="start" sideOffset={6}>
          <MenuItem current={value === null} onSelect={() => onChange(null)}>
            {t("allStatus")}
          </MenuItem>
          {(Object.keys(STOCK_LABELS) as StockChoice[]).map((choice) => (
            <MenuItem
              key={choice}
              current={value === choice}
              onSelect={() => onChange(toggleChoice(value, choice))}
            >
              {t(STOCK_LABELS[choice])}
            </MenuItem>
          ))}
        </DropdownMenu.Content>
      </DropdownMenu.Portal>
    </DropdownMenu.Root>
  );
}

export function SearchField({
  value,
  onChange,
  id,
  className = "",
}: {
  value: string;
  onChange: (value: string) => void;
  id?: string;
  className?: string;
}) {
  const t = useTexts("home");
  return (
    <label className={`relative block ${className}`}>
      <MagnifierIcon className="pointer-events-none absolute top-1/2 left-3 -translate-y-1/2 text-slate-400" />
      <input
        id={id}
        type="search"
        value={value}
        onChange={(event) => onChange(event.target.value)}
        placeholder={t("searchPlaceholder")}
        aria-label={t("searchPlaceholder")}
        autoComplete="off"
        className="h-10 w-full rounded-xl border border-slate-200 bg-white pr-3 pl-9 text-sm text-slate-900 shadow-sm outline-none placeholder:text-slate-400 focus:border-blue-400 focus:ring-2 focus:ring-blue-500/20 dark:border-slate-700 dark:bg-slate-900 dark:text-slate-100 dark:placeholder:text-slate-500"
      />
    </label>
  );
}

/** The mobile app's platform row: "all" and one chip per platform. */
export function PlatformChips({
  platforms,
  value,
  onChange,
}: {
  platforms: readonly PlatformOption[];
  value: PlatformChoice | null;
  onChange: (value: PlatformChoice | null) => void;
}) {
  const t = useTexts("home");
  const chip = (key: string, label: string, current: boolean, choice: PlatformChoice | null) => (
    <button
      key={key}
      type="button"
      aria-pressed={current}
      onClick={() => onChange(choice)}
      className={`h-8 shrink-0 rounded-full border px-3.5 text-[13px] font-medium transition ${
        current
          ? "border-blue-600 bg-blue-600 text-white dark:border-blue-500 dark:bg-blue-600"
          : "border-slate-200 bg-white text-slate-600 dark:border-slate-700 dark:bg-slate-900 dark:text-slate-300"
      }`}
    >
      {label}
    </button>
  );
  return (
    <div className="-mx-1 flex gap-2 overflow-x-auto px-1 pb-1">
      {chip("", t("all"), value === null, null)}
      {platforms.map((platform) =>
        // A chip chooses the whole platform; any subcategory is dropped.
        chip(platform.code, platform.label, value?.platform === platform.code, { platform: platform.code }),
      )}
    </div>
  );
}
