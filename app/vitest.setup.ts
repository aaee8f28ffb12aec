import "@testing-library/jest-dom/vitest";
import { configure } from "@testing-library/react";

// Two cores run several test files at once; give findBy*/waitFor room to wait
// for a render on a busy machine rather than failing at the 1 s default.
configure({ asyncUtilTimeout: 5000 });
