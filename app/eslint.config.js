import js from "@eslint/js";
import globals from "globals";
import reactHooks from "eslint-plugin-react-hooks";
import tseslint from "typescript-eslint";

// Feature folders under src/. Code outside a feature enters it only through its
// index.ts; core and shared code enter none. The console loads on demand, so
// nothing imports it statically (routes.tsx imports it with import()).
const FEATURES = ["storefront", "orders", "payments", "account", "support", "admin", "app/layout"];
const FOUNDATIONS = ["src/core/**", "src/shared/**", "src/app/components/**", "src/locales/**"];

const names = (features) => features.map((feature) => feature.replace("/", "\\/")).join("|");

// Relative imports that climb out of the importing folder ("../"), or start at
// src/ itself ("./", from main.tsx and routes.tsx), and then name a feature.
const climbing = (features, rest) => `^(\\.\\.\\/)+(${names(features)})${rest}`;
const fromSrc = (features, rest) => `^\\.\\/(${names(features)})${rest}`;

const DEEP = "Enter another feature through its index.ts.";
const CONSOLE = "The console loads on demand: import it with import() only.";
const FOUNDATION = "Core and shared code import no feature.";

const deepInto = (features, from) => ({ regex: from(features, "\\/"), message: DEEP });
const consoleEntry = (from) => ({ regex: from(["admin"], "(\\/|$)"), message: CONSOLE });
const restrict = (...patterns) => ({ "no-restricted-imports": ["error", { patterns }] });

export default tseslint.config(
  { ignores: ["dist", "node_modules"] },
  {
    extends: [js.configs.recommended, ...tseslint.configs.recommended],
    files: ["**/*.{ts,tsx}"],
    languageOptions: { ecmaVersion: 2022, globals: globals.browser },
    plugins: { "react-hooks": reactHooks },
    rules: {
      ...reactHooks.configs.recommended.rules,
      "@typescript-eslint/no-unused-vars": ["error", { argsIgnorePattern: "^_" }],
    },
  },
  // The test support and anything else outside the features.
  { files: ["src/**"], rules: restrict(deepInto(FEATURES, climbing), consoleEntry(climbing)) },
  {
    files: ["src/*.{ts,tsx}"],
    rules: restrict(deepInto(FEATURES, fromSrc), consoleEntry(fromSrc)),
  },
  ...FEATURES.map((feature) => {
    const others = FEATURES.filter((other) => other !== feature);
    return {
      files: [`src/${feature}/**`],
      rules: restrict(deepInto(others, climbing), ...(feature === "admin" ? [] : [consoleEntry(climbing)])),
    };
  }),
  {
    files: FOUNDATIONS,
    rules: restrict(
      { regex: climbing(FEATURES, "(\\/|$)"), message: FOUNDATION },
      // From app/components the frame is one folder up.
      { regex: "^\\.\\.\\/layout(\\/|$)", message: FOUNDATION },
    ),
  },
);
