import { decimalText } from "./crypto-payment";

// What the crypto QR code encodes: a wallet payment URI where the currency has
// a common one, otherwise the bare address (wallets read that for every token).

const URI_SCHEMES = new Map([
  ["btc", "bitcoin"],
  ["bitcoin", "bitcoin"],
  ["ltc", "litecoin"],
  ["litecoin", "litecoin"],
  ["bch", "bitcoincash"],
  ["bitcoincash", "bitcoincash"],
  ["doge", "dogecoin"],
  ["dogecoin", "dogecoin"],
  ["dash", "dash"],
  ["zec", "zcash"],
  ["zcash", "zcash"],
  ["sol", "solana"],
  ["solana", "solana"],
]);

/** Native coins of chains that speak Ethereum's URI format, by chain id. */
const EVM_CHAIN_IDS = new Map([
  ["eth", 1],
  ["bnb", 56],
  ["bnbbsc", 56],
  ["matic", 137],
  ["pol", 137],
  ["avax", 43114],
  ["ftm", 250],
  ["cro", 25],
]);

const WEI_DECIMALS = 18;

/** "0.5" as an integer count of 10^-18 units ("500000000000000000"); null for anything but plain decimals. */
export function toWei(amount: string): string | null {
  const match = /^(\d+)(?:\.(\d+))?$/.exec(amount);
  if (!match) return null;
  const [, whole, fraction = ""] = match;
  const digits = whole! + fraction.padEnd(WEI_DECIMALS, "0").slice(0, WEI_DECIMALS);
  return digits.replace(/^0+(?=\d)/, "");
}

export function paymentUri(currency: string, address: string, amount: number | null | undefined): string {
  if (!amount) return address;
  const code = currency.toLowerCase();
  const amountText = decimalText(amount);

  const scheme = URI_SCHEMES.get(code);
  if (scheme) return `${scheme}:${address}?amount=${amountText}`;

  const chainId = EVM_CHAIN_IDS.get(code);
  if (chainId !== undefined) {
    const wei = toWei(amountText);
    if (wei === null) return address;
    return `ethereum:${address}${chainId === 1 ? "" : `@${chainId}`}?value=${wei}`;
  }
  return address;
}
