import { useEffect, useState } from "react";
import { DEFAULT_ENVIRONMENT, detectEnvironment, type RuntimeEnvironment } from "./environment";

/**
 * The default record on the first render, the detected one from the first
 * update after mounting, so that the first render matches on every setting.
 */
export function useRuntimeEnvironment(): RuntimeEnvironment {
  const [environment, setEnvironment] = useState<RuntimeEnvironment>(DEFAULT_ENVIRONMENT);
  useEffect(() => {
    setEnvironment(detectEnvironment());
  }, []);
  return environment;
}
