import { mobilePlugin } from "../mobile-plugin";

// The mobile shell's plugins, where the page runs inside it. Every call is best effort.

interface StatusBarPlugin {
  setOverlaysWebView?(options: { overlay: boolean }): Promise<void>;
  setStyle?(options: { style: "DARK" | "LIGHT" }): Promise<void>;
}

interface HapticsPlugin {
  impact?(options: { style: "MEDIUM" }): Promise<void>;
}

/** Lets the page draw under the status bar, with light or dark status text to suit the theme. */
export async function syncStatusBar(theme: "light" | "dark"): Promise<void> {
  try {
    const statusBar = mobilePlugin<StatusBarPlugin>("StatusBar");
    await statusBar?.setOverlaysWebView?.({ overlay: true });
    await statusBar?.setStyle?.({ style: theme === "dark" ? "DARK" : "LIGHT" });
  } catch {
    // The page still works with the shell's default status bar.
  }
}

/** A short pulse: the shell's haptics when present, else a vibration. */
export function hapticPulse(vibrateMs: number): void {
  try {
    const haptics = mobilePlugin<HapticsPlugin>("Haptics");
    if (haptics?.impact) {
      haptics.impact({ style: "MEDIUM" }).catch(() => {});
      return;
    }
    navigator.vibrate?.(vibrateMs);
  } catch {
    // no pulse then
  }
}
