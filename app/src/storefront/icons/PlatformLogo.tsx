import { platformIconName } from "../catalogue/icon-names";
import { IconTile } from "./catalogue-icons";

/** A platform's logo as the storefront draws it: its icon key, else the one its code implies. */
export function PlatformLogo({ code, icon, size }: { code: string; icon: string | null; size: number }) {
  return <IconTile name={platformIconName(code, icon)} size={size} />;
}
