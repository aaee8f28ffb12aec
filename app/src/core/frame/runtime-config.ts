import { useEffect, useState } from "react";
import { getJson } from "../http";

export interface RuntimeConfig {
  customerServiceEnabled: boolean;
}

export const DEFAULT_RUNTIME_CONFIG: RuntimeConfig = { customerServiceEnabled: true };

/** Reads the service's runtime switches; any failure or odd answer keeps the defaults. */
export async function loadRuntimeConfig(): Promise<RuntimeConfig> {
  try {
    const reply = await getJson("/api/public/runtime-config");
    if (!reply.ok) return DEFAULT_RUNTIME_CONFIG;
    const enabled = reply.body?.customerServiceEnabled;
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
