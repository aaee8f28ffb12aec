// The mobile shell's plugins (`window.MorvikMobile.Plugins`), looked up at the
// moment of use. Each area declares the parts of the plugins it relies on.

/** The shell's plugin of this name; undefined on the desktop, in a browser, or when the shell lacks it. */
export function mobilePlugin<T>(name: string): T | undefined {
  if (typeof window === "undefined") return undefined;
  return window.MorvikMobile?.Plugins?.[name] as T | undefined;
}
