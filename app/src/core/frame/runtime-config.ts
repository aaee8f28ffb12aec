import { useEffect, useState } from "react";
import { serviceUrl } from "../service-addresses";

export interface RuntimeConfig {
  customerServiceEnabled: boolean;
}

export const DEFAULT_RUNTIME_CONFIG: RuntimeConfig = { customerServiceEnabled: true };

/** Reads the service's runtime switches; any failure or odd answer keeps the defaults. */
export async function loadRuntimeConfig(): Promise<RuntimeConfig> {
  try {
    const response = await fetch(serviceUrl("/api/public/runtime-config"));
    if (!response.ok) return DEFAULT_RUNTIME_CONFIG;
    const body: unknown = await response.json();
    const enabled = (body as { customerServiceEnabled?: unknown } | null)?.customerServiceEnabled;
    return typeof enabled === "boolean" ? { customerServiceEnabled: enabled } : DEFAULT_RUNTIME_CONFIG;
  } catch {
    return DEFAULT_RUNTIME_CONFIG;
  }
}

export function useRuntimeConfig(): RuntimeConfig {
  const [config, setConfig] = useState(DEFAULT_RUNTIME_CONFIG);
  useEffect(() => {
    let mounted = true;
    void loadRuntimeConfig().then((loaded) => mounted && setConfig(loaded));
    return () => {
      mounted = false;
    };
  }, []);
  return config;
}
