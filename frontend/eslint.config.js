// Lint rules of the web interface: the recommended sets of ESLint and typescript-eslint, and the
// rules of hooks. Formatting is Prettier's business (.prettierrc.json), not the linter's.
import js from "@eslint/js";
import reactHooks from "eslint-plugin-react-hooks";
import globals from "globals";
import tseslint from "typescript-eslint";

export default tseslint.config(
  { ignores: ["dist/", "node_modules/", "coverage/"] },
  js.configs.recommended,
  ...tseslint.configs.recommended,
  {
    languageOptions: { globals: { ...globals.browser } },
    rules: {
      // Unused arguments and values that start with "_" are placeholders by intent; a caught error
      // the handler does not need stays unnamed in spirit.
      "@typescript-eslint/no-unused-vars": [
        "error",
        { argsIgnorePattern: "^_", varsIgnorePattern: "^_", caughtErrors: "none" },
      ],
    },
  },
  {
    // The React code; the browser tests' helpers are not hooks, whatever their names.
    files: ["src/**/*.{ts,tsx}", "e2e/fixture/**/*.tsx"],
    plugins: { "react-hooks": reactHooks },
    rules: {
      "react-hooks/rules-of-hooks": "error",
      "react-hooks/exhaustive-deps": "error",
    },
  },
  {
    files: ["boot/**/*.js"],
    languageOptions: { sourceType: "script" },
  },
  {
    files: ["e2e/**", "tools/**", "**/*.test.ts", "**/*.test.tsx", "*.config.ts"],
    languageOptions: { globals: { ...globals.node, ...globals.browser } },
  },
);
