import { useCallback, useRef, useState } from "react";
import { installFailureKind, startUpdateInstall } from "./install";

/** An entry's own view of an installation it started. */
export type InstallState = "idle" | "installing" | "started" | "permission" | "failed";

/** Starts an installation from one entry; presses while one runs are ignored. */
export function useUpdateInstall(): { state: InstallState; install(url: string | null): void } {
  const [state, setState] = useState<InstallState>("idle");
  // A ref, not the state: two presses can land before the next render.
  const installing = useRef(false);

  const install = useCallback((url: string | null) => {
    if (!url || installing.current) return;
    installing.current = true;
    setState("installing");
    startUpdateInstall(url)
      .then(
        () => setState("started"),
        (error: unknown) => setState(installFailureKind(error)),
      )
      .finally(() => {
        installing.current = false;
      });
  }, []);

  return { state, install };
}
