import * as Select from "@radix-ui/react-select";
import type { ReactNode } from "react";
import { ChevronIcon } from "../app/components/icons";

// A drop-down list with optional group headings, for the payment pickers.

export interface PickerItem {
  value: string;
  disabled?: boolean;
  /** The entry in the open list. */
  content: ReactNode;
  /** What the closed picker shows once the entry is chosen; the entry itself when absent. */
  selected?: ReactNode;
}

export interface PickerGroup {
  heading?: string;
  items: PickerItem[];
}

export interface PickerProps {
  label: string;
  placeholder: string;
  /** "" for nothing chosen. */
  value: string;
  onChange(value: string): void;
  groups: PickerGroup[];
}

export function Picker({ label, placeholder, value, onChange, groups }: PickerProps) {
  const chosen = groups.flatMap((group) => group.items).find((item) => item.value === value);
  return (
    <Select.Root value={chosen ? value : ""} onValueChange={onChange}>
      <Select.Trigger
        aria-label={label}
        className="flex h-11 w-full items-center justify-between gap-2 rounded-xl border border-slate-200 bg-white px-3.5 text-left text-[15px] text-slate-900 outline-none focus:border-blue-500 focus:ring-2 focus:ring-blue-500/20 data-[placeholder]:text-slate-400 dark:border-slate-700 dark:bg-slate-950 dark:text-slate-100 dark:focus:border-blue-400"
      >
        {/* The value's own span takes no class: lay its content out from here. */}
        <span className="flex min-w-0 flex-1 [&>span]:flex [&>span]:min-w-0 [&>span]:items-center [&>span]:gap-2">
          <Select.Value placeholder={placeholder}>
            {chosen ? (chosen.selected ?? chosen.content) : undefined}
          </Select.Value>
        </span>
        <Select.Icon className="text-slate-400">
          <ChevronIcon />
        </Select.Icon>
      </Select.Trigger>
      <Select.Portal>
        <Select.Content
          position="popper"
          sideOffset={6}
          className="z-[70] max-h-[min(60vh,var(--radix-select-content-available-height))] w-[var(--radix-select-trigger-width)] overflow-hidden rounded-xl border border-slate-200 bg-white text-slate-900 shadow-lg dark:border-slate-700 dark:bg-slate-900 dark:text-slate-100"
        >
          <Select.Viewport className="p-1">
            {groups.map((group, index) => (
              <Select.Group key={group.heading ?? index}>
                {group.heading && (
                  <Select.Label className="px-3 pt-2 pb-1 text-xs font-semibold text-slate-400 dark:text-slate-500">
                    {group.heading}
                  </Select.Label>
                )}
                {group.items.map((item) => (
                  <Select.Item
                    key={item.value}
                    value={item.value}
                    disabled={item.disabled}
                    className="flex cursor-pointer items-center gap-2 rounded-lg px-3 py-2 text-sm outline-none select-none data-[disabled]:cursor-not-allowed data-[disabled]:opacity-40 data-[highlighted]:bg-slate-100 data-[state=checked]:font-semibold dark:data-[highlighted]:bg-slate-800"
                  >
                    <Select.ItemText asChild>
                      <span className="flex min-w-0 flex-1 items-center gap-2">{item.content}</span>
                    </Select.ItemText>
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
