import { usePinnedSources } from "../../../lib/paths/overview-hooks";
import { INTEGRATION_SOURCE_LABELS, type IntegrationSource, type LearningPathRecord } from "../../../lib/paths/records";
import { Icon } from "../../../ui/icons/Icon";

const nameOf = (source: IntegrationSource) => {
  const label = typeof source.label === "string" ? source.label : typeof source.title === "string" ? source.title : "";
  return label || source.path.split("/").filter(Boolean).pop() || source.path;
};
const kindOf = (source: IntegrationSource) =>
  INTEGRATION_SOURCE_LABELS[source.kind as keyof typeof INTEGRATION_SOURCE_LABELS] ?? "Source";

const NONE: IntegrationSource[] = [];

/** The material pinned to the path; the user's own path can take pins off and add candidates. */
export function DrawnFrom({ path }: { path: LearningPathRecord }) {
  const own = !path.original_path_id;
  const initial = path.integration_sources ?? NONE;
  const pins = usePinnedSources(path.id, initial, own || initial.length > 0);
  if (pins.sources.length === 0 && (!own || pins.candidates.length === 0)) return null;
  return (
    <section data-component="DrawnFrom" aria-label="Drawn from" className="flex flex-col gap-2">
      <h2 className="type-label-md">Drawn from</h2>
      <ul className="flex flex-wrap gap-2">
        {pins.sources.map((source) => (
          <li
            key={source.path}
            className="type-body-sm flex items-center gap-1 rounded-full border border-(--color-divider-subtle) py-1 pr-1 pl-3"
          >
            <span>
              {nameOf(source)} <span className="text-(--color-text-secondary)">· {kindOf(source)}</span>
            </span>
            {own && (
              <button
                type="button"
                aria-label={`Unpin ${nameOf(source)}`}
                onClick={() => pins.remove(source)}
                className="rounded-full p-1 hover:bg-(--color-scrim-5)"
              >
                <Icon name="x" size={12} />
              </button>
            )}
          </li>
        ))}
      </ul>
      {own && pins.candidates.length > 0 && (
        <ul className="flex flex-wrap gap-2" aria-label="Material you can pin">
          {pins.candidates.map((source) => (
            <li key={source.path}>
              <button
                type="button"
                onClick={() => pins.add(source)}
                className="type-body-sm flex items-center gap-1 rounded-full border border-dashed border-(--color-divider-default,gray) px-3 py-1"
              >
                <Icon name="plus" size={12} />
                Pin {nameOf(source)}
              </button>
            </li>
          ))}
        </ul>
      )}
    </section>
  );
}
