import type { ComponentType } from "react";

/**
 * Stands in for a screen whose code is not in this build yet: it names the screen and says so,
 * and holds nothing back (no loading figure), so the start-up curtain lifts over it.
 */
export function ScreenPlaceholder({ name }: { name: string }) {
  return (
    <section
      data-component="ScreenPlaceholder"
      data-screen={name}
      className="flex min-h-[60vh] flex-col items-center justify-center gap-2 p-8 text-center"
    >
      <h1 className="type-heading-sm text-(--color-text-primary)">{name}</h1>
      <p className="type-body-sm text-(--color-text-secondary)">This screen is not part of this build yet.</p>
    </section>
  );
}

const made = new Map<string, ComponentType>();

/** The placeholder screen of one name, the same component each time. */
export function placeholderScreen(name: string): { default: ComponentType } {
  let screen = made.get(name);
  if (!screen) {
    const Named = () => <ScreenPlaceholder name={name} />;
    Named.displayName = name;
    screen = Named;
    made.set(name, screen);
  }
  return { default: screen };
}
