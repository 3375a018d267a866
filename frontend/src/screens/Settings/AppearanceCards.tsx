/**
 * The Appearance cards: the theme (a single row with its control), the paper texture with its
 * two switches, and the colours of code examples with a live preview. Each writes the persisted
 * interface store, which the application already paints from.
 */
import { lazy, Suspense } from "react";
import { useUiStore, type Theme } from "../../lib/stores/ui-store";
import { rememberThemeOrigin } from "../../lib/theme/apply-theme";
import { cn } from "../../lib/shared/cn";
import { SegmentedControl } from "../../ui/SegmentedControl";
import { SelectField } from "../../ui/fields/SelectField";
import { Switch } from "../../ui/fields/Switch";
import { CODE_THEMES } from "../../ui/markdown/code-themes";
import SurfaceCard from "../../ui/small/SurfaceCard";

const THEME_OPTIONS: Array<{ value: Theme; label: string }> = [
  { value: "light", label: "Light" },
  { value: "dark", label: "Dark" },
  { value: "system", label: "System" },
];

export const TEXTURES = [
  { id: "dots", label: "Dots" },
  { id: "grid", label: "Grid" },
  { id: "graph", label: "Graph" },
  { id: "ruled", label: "Ruled" },
  { id: "ticks", label: "Ticks" },
  { id: "iso", label: "Isometric" },
  { id: "hatch", label: "Hatch" },
  { id: "none", label: "None" },
] as const;

export function ThemeCard() {
  const theme = useUiStore((s) => s.theme);
  const setTheme = useUiStore((s) => s.setTheme);
  return (
    <div className="flex flex-wrap items-center justify-between gap-3 rounded-lg border border-(--color-card-border) bg-(--color-card-bg) px-5 py-4">
      <h3 className="type-heading-xs">Theme</h3>
      {/* A pointer's press is where the new theme spreads from; a key press switches in place. */}
      <div
        onPointerDownCapture={(e) => {
          if (e.pointerType) rememberThemeOrigin(e.clientX, e.clientY);
        }}
      >
        <SegmentedControl
          label="Theme"
          options={THEME_OPTIONS}
          value={theme}
          onChange={setTheme}
          affordancePrefix="settings.theme"
        />
      </div>
    </div>
  );
}

export function TextureCard() {
  const texture = useUiStore((s) => s.texture);
  const scope = useUiStore((s) => s.textureScope);
  const grain = useUiStore((s) => s.grain);
  const { setTexture, setTextureScope, setGrain } = useUiStore.getState();
  return (
    <SurfaceCard title="Texture" collapsible defaultCollapsed minHeight={0}>
      <div className="flex flex-col gap-4">
        <div role="group" aria-label="Texture" className="flex flex-wrap gap-2">
          {TEXTURES.map((t) => (
            <button
              key={t.id}
              type="button"
              aria-pressed={texture === t.id}
              data-texture-swatch={t.id}
              data-affordance-id={`settings.texture.${t.id}`}
              data-affordance-action="select"
              onClick={() => setTexture(t.id)}
              className={cn(
                "type-body-sm rounded-md border px-3 py-2",
                texture === t.id ? "border-(--color-border-focus) font-medium" : "border-(--color-border-default)",
              )}
            >
              {t.label}
            </button>
          ))}
        </div>
        <Switch
          label="Keep the reading column clear"
          checked={scope === "sheet"}
          onChange={(on) => setTextureScope(on ? "sheet" : "field")}
          affordanceId="settings.texture.scope"
        />
        <Switch label="Paper grain" checked={grain} onChange={setGrain} affordanceId="settings.texture.grain" />
      </div>
    </SurfaceCard>
  );
}

// The highlighter loads only once the card is opened.
const CodeSnippet = lazy(() => import("../../ui/markdown/CodeSnippet").then((m) => ({ default: m.CodeSnippet })));

const PREVIEW = `function greet(name) {
  // Say hello
  return \`Hello, \${name}!\`;
}`;

export function CodeThemeCard() {
  const codeTheme = useUiStore((s) => s.codeTheme);
  const setCodeTheme = useUiStore((s) => s.setCodeTheme);
  const options = Object.values(CODE_THEMES).map((t) => ({ value: t.id, label: t.label }));
  return (
    <SurfaceCard title="Code examples" collapsible defaultCollapsed minHeight={0}>
      <div className="flex flex-col gap-3">
        <label className="flex flex-col gap-1">
          <span className="type-label-md">Syntax theme</span>
          <SelectField
            options={options}
            value={codeTheme}
            onChange={(e) => setCodeTheme(e.target.value)}
            affordanceId="settings.code-theme"
          />
          <span className="type-body-xs text-(--color-text-secondary)">Applied to code examples throughout lessons.</span>
        </label>
        <Suspense fallback={<div className="h-24 rounded-lg bg-(--color-surface-sunken)" />}>
          <CodeSnippet code={PREVIEW} language="javascript" showLineNumbers={false} />
        </Suspense>
      </div>
    </SurfaceCard>
  );
}
