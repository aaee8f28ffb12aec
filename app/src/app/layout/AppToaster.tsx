import { Toaster } from "sonner";
import { TOAST_MS } from "../../core/frame/toasts";
import { useTheme } from "../components/theme-provider";

/** Short messages of every screen, at the top centre. */
export function AppToaster() {
  const { resolvedTheme } = useTheme();
  return <Toaster position="top-center" duration={TOAST_MS} theme={resolvedTheme ?? "light"} />;
}
