import type { PayOption } from "../core/rpc/procedures";
import { groupPayOptions, isBelowMinimum, minimumText } from "./pay-options";
import { RoundBadge } from "./payment-icons";
import { Picker, type PickerGroup } from "../shared/Picker";
import { serviceImageUrl } from "../core/service-image";

function CurrencyMark({ option }: { option: PayOption }) {
  if (option.logoUrl) {
    return (
      <img
        src={serviceImageUrl(option.logoUrl)}
        alt=""
        width={20}
        height={20}
        className="h-5 w-5 shrink-0 rounded-full"
      />
    );
  }
  return <RoundBadge text={option.label.charAt(0)} className="bg-slate-500 dark:bg-slate-600" />;
}

function CurrencyName({ option }: { option: PayOption }) {
  return (
    <>
      <CurrencyMark option={option} />
      <span className="truncate">{option.label}</span>
      {option.network && <span className="truncate text-xs text-slate-400">{option.network}</span>}
    </>
  );
}

function currencyGroups(options: readonly PayOption[], amountUsd: number): PickerGroup[] {
  return groupPayOptions(options).map((group) => ({
    heading: group.heading,
    items: group.options.map((option) => ({
      value: option.value,
      disabled: isBelowMinimum(amountUsd, option),
      content: (
        <>
          <CurrencyName option={option} />
          <span className="ml-auto text-xs text-slate-400 tabular-nums">{minimumText(option)}</span>
        </>
      ),
      selected: <CurrencyName option={option} />,
    })),
  }));
}

/**
 * The payment provider's crypto currencies by network family, for orders and
 * recharges alike; those whose minimum exceeds the amount are disabled.
 */
export function CurrencyPicker({
  options,
  value,
  onChange,
  amountUsd,
  label,
}: {
  options: readonly PayOption[];
  value: string;
  onChange(value: string): void;
  amountUsd: number;
  /** Accessible name and placeholder. */
  label: string;
}) {
  return (
    <Picker
      label={label}
      placeholder={label}
      value={value}
      onChange={onChange}
      groups={currencyGroups(options, amountUsd)}
    />
  );
}
