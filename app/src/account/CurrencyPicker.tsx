import * as Select from "@radix-ui/react-select";
import type { PayOption } from "../core/rpc/procedures";
import { groupPayOptions, isBelowMinimum, minimumText } from "../orders/pay-options";
import { ChevronDownIcon } from "./icons";

function CurrencyMark({ option }: { option: PayOption }) {
  if (option.logoUrl) return <img src={option.logoUrl} alt="" className="h-5 w-5 shrink-0 rounded-full" />;
  return (
    <span className="flex h-5 w-5 shrink-0 items-center justify-center rounded-full bg-slate-200 text-[11px] font-bold text-slate-700 dark:bg-slate-700 dark:text-slate-200">
      {option.label.charAt(0)}
    </span>
  );
}

/** The provider's currencies by network family; those whose minimum exceeds the amount are disabled. */
export function CurrencyPicker({
  options,
  value,
  onValueChange,
  amountUsd,
  label,
}: {
  options: readonly PayOption[];
  value: string;
  onValueChange(value: string): void;
  amountUsd: number;
  /** Accessible name and placeholder. */
  label: string;
}) {
  const listed = options.some((option) => option.value === value);
  return (
    <Select.Root value={listed ? value : undefined} onValueChange={onValueChange}>
      <Select.Trigger
        aria-label={label}
        className="flex h-11 w-full cursor-pointer items-center gap-2 rounded-xl border border-slate-200 bg-white px-3.5 text-left text-[15px] text-slate-900 data-[placeholder]:text-slate-400 dark:border-slate-700 dark:bg-slate-950 dark:text-slate-100"
      >
        <span className="min-w-0 flex-1 truncate">
          <Select.Value placeholder={label} />
        </span>
        <Select.Icon>
          <ChevronDownIcon className="text-slate-400" />
        </Select.Icon>
      </Select.Trigger>
      <Select.Portal>
        <Select.Content
          position="popper"
          sideOffset={6}
          className="z-[70] max-h-[min(60vh,var(--radix-select-content-available-height))] w-[var(--radix-select-trigger-width)] overflow-hidden rounded-xl border border-slate-200 bg-white text-slate-900 shadow-xl dark:border-slate-700 dark:bg-slate-900 dark:text-slate-100"
        >
          <Select.Viewport className="p-1">
            {groupPayOptions(options).map((group) => (
              <Select.Group key={group.key}>
                <Select.Label className="px-3 pt-2 pb-1 text-xs font-semibold text-slate-400 dark:text-slate-500">
                  {group.heading}
                </Select.Label>
                {group.options.map((option) => (
                  <Select.Item
                    key={option.value}
                    value={option.value}
                    disabled={isBelowMinimum(amountUsd, option)}
                    className="flex cursor-pointer items-center gap-2 rounded-lg px-3 py-2 text-sm outline-none data-[disabled]:cursor-not-allowed data-[disabled]:opacity-40 data-[highlighted]:bg-slate-100 data-[state=checked]:font-semibold dark:data-[highlighted]:bg-slate-800"
                  >
                    <CurrencyMark option={option} />
                    <Select.ItemText>{option.label}</Select.ItemText>
                    <span className="ml-auto text-xs text-slate-400 tabular-nums">{minimumText(option)}</span>
                  </Select.Item>
                ))}
              </Select.Group>
            ))}
          </Select.Viewport>
        </Select.Content>
      </Select.Portal>
    </Select.Root>
  );
}
