import { formatUsd, formatYuan } from "../core/money";

/** A yuan amount charged for a dollar amount. */
export interface PriceConversion {
  usd: number;
  cny: number;
}

/** The two amounts and the rate between them, for the line that explains a yuan charge. */
export function conversionTexts({ usd, cny }: PriceConversion): { usd: string; cny: string; rate: string } {
  const rate = usd > 0 ? Math.round((cny / usd) * 10000) / 10000 : 0;
  return { usd: formatUsd(usd), cny: formatYuan(cny), rate: String(rate) };
}
