import "@testing-library/jest-dom/vitest";
import { configure } from "@testing-library/react";

// Two cores run several test files at once; give findBy*/waitFor room to wait
// for a render on a busy machine rather than failing at the 1 s default.
configure({ asyncUtilTimeout: 5000 });

// jsdom names the host's system in its user agent ("linux" on this machine),
// which the page would take for the visitor's; tests start from one naming none.
if (typeof window !== "undefined") {
  const userAgent = window.navigator.userAgent.replace(/ \([^)]*\)/, "");
  Object.defineProperty(window.navigator, "userAgent", { get: () => userAgent, configurable: true });
}
