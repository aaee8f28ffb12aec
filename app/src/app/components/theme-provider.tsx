import { createContext, useCallback, useContext, useEffect, useMemo, useState, type ReactNode } from "react";
import {
  applyTheme,
  automaticTheme,
  readStoredTheme,
  removeObsoleteThemeKeys,
  storeThemeChoice,
  watchAutomaticTheme,
  type ResolvedTheme,
  type ThemeChoice,
} from "../../core/theme";

export interface ThemeContextValue {
  /** undefined until the provider has mounted */
  theme: ThemeChoice | undefined;
  /** undefined until the provider has mounted */
  resolvedTheme: ResolvedTheme | undefined;
  /** "light" or "dark" is kept; anything else ("system") returns to the automatic theme. */
  setTheme(value: string): void;
}

const ThemeContext = createContext<ThemeContextValue | null>(null);

interface ThemeState {
  choice: ThemeChoice;
  automatic: ResolvedTheme;
}

export function ThemeProvider({
  children,
  disableTransitionOnChange = false,
}: {
  children?: ReactNode;
  disableTransitionOnChange?: boolean;
}) {
  const [state, setState] = useState<ThemeState | null>(null);

  useEffect(() => {
    removeObsoleteThemeKeys();
    setState({ choice: readStoredTheme() ?? "system", automatic: automaticTheme() });
  }, []);

  const followsAutomatic = state?.choice === "system";
  useEffect(() => {
    if (!followsAutomatic) return;
    return watchAutomaticTheme((automatic) => setState((prev) => (prev ? { ...prev, automatic } : prev)));
  }, [followsAutomatic]);

  const resolvedTheme = state ? (state.choice === "system" ? state.automatic : state.choice) : undefined;
  useEffect(() => {
    if (resolvedTheme) applyTheme(resolvedTheme, disableTransitionOnChange);
  }, [resolvedTheme, disableTransitionOnChange]);

  const setTheme = useCallback((value: string) => {
    storeThemeChoice(value);
    const choice: ThemeChoice = value === "light" || value === "dark" ? value : "system";
    setState({ choice, automatic: automaticTheme() });
  }, []);

  const value = useMemo(
    () => ({ theme: state?.choice, resolvedTheme, setTheme }),
    [state?.choice, resolvedTheme, setTheme],
  );
  return <ThemeContext.Provider value={value}>{children}</ThemeContext.Provider>;
}

export function useTheme(): ThemeContextValue {
  const value = useContext(ThemeContext);
  if (!value) throw new Error("useTheme 必须在 <ThemeProvider> 内使用");
  return value;
}
