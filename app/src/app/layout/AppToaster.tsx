import { Toaster } from "sonner";
import { TOAST_MS } from "../../core/frame/toasts";
import { useTheme } from "../components/theme-provider";

/** Short messages of every screen, at the top centre; `label` names the region in the interface's language. */
export function AppToaster({ label }: { label?: string }) {
  const { resolvedTheme } = useTheme();
  return (
    <Toaster
      position="top-center"
      duration={TOAST_MS}
      theme={resolvedTheme ?? "light"}
      containerAriaLabel={label}
    />
  );
}
