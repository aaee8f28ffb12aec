import { useEffect } from "react";
import { syncStatusBar } from "../../core/frame/mobile-plugins";
import { useRuntimeEnvironment } from "../../core/use-runtime-environment";
import { useTheme } from "../components/theme-provider";

/** Keeps the mobile status bar's text readable on the current theme. */
export function StatusBarSync() {
  const { isMobileApp } = useRuntimeEnvironment();
  const { resolvedTheme } = useTheme();
  useEffect(() => {
    if (isMobileApp && resolvedTheme) void syncStatusBar(resolvedTheme);
  }, [isMobileApp, resolvedTheme]);
  return null;
}
