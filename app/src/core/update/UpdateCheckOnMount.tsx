import { useEffect } from "react";
import { checkForUpdate } from "./check";

/** Runs the update check once after the frame's first render; draws nothing. */
export function UpdateCheckOnMount() {
  useEffect(() => {
    void checkForUpdate();
  }, []);
  return null;
}
