import { serviceUrl } from "./service-addresses";

/** An image address from the service: inline images as they are, paths under the service's origin. */
export function serviceImageUrl(address: string): string {
  return /^(data|blob):/i.test(address) ? address : serviceUrl(address);
}
