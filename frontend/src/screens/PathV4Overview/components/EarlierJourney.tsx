import { useEffect, useState } from "react";
import { Link } from "react-router-dom";
import { listPathVersions, loadPathVersion } from "../../../lib/paths/client";
import { isFinished, isOpening, lessonOrder, orderedOutline, sessionHref } from "../../../lib/paths/progress";
import type { LearningPathRecord, PathVersion, PathVersionSnapshot } from "../../../lib/paths/records";
import { versionDate, versionSourceLabel } from "../texts";

/** The earlier plans of a re-planned path, each readable as it stood, finished lessons linked. */
export function EarlierJourney({ path }: { path: LearningPathRecord }) {
  const [versions, setVersions] = useState<PathVersion[]>([]);
  const [chosen, setChosen] = useState<number | null>(null);
  const [snapshot, setSnapshot] = useState<PathVersionSnapshot | null>(null);
  const version = path.path_version ?? 1;

  useEffect(() => {
    if (version <= 1) return;
    let live = true;
    listPathVersions(path.id).then(
      (all) => {
        if (!live) return;
        const earlier = all.filter((v) => !v.current).sort((a, b) => b.version - a.version);
        setVersions(earlier);
        setChosen(earlier[0]?.version ?? null);
      },
      () => undefined,
    );
    return () => {
      live = false;
    };
  }, [path.id, version]);

  useEffect(() => {
    if (chosen === null) return;
    let live = true;
    setSnapshot(null);
    loadPathVersion(path.id, chosen).then(
      (s) => live && setSnapshot(s),
      () => undefined,
    );
    return () => {
      live = false;
    };
  }, [path.id, chosen]);

  if (version <= 1 || versions.length === 0) return null;
  const lessons = snapshot ? lessonOrder(snapshot.checkpoints) : [];
  const opening = lessons.find(isOpening);
  const lessonRow = (c: (typeof lessons)[number]) => (
    <li key={c.id} className="type-body-sm flex items-center gap-2">
      <span className="min-w-0 flex-1">{c.title}</span>
      {isFinished(c) && (
        <Link to={sessionHref(path.id, c.id)} className="text-(--color-text-link)" aria-label={`Revisit ${c.title}`}>
          Revisit
        </Link>
      )}
    </li>
  );
  return (
    <details data-component="EarlierJourney" className="rounded-lg border border-(--color-divider-subtle) p-4">
      <summary className="type-label-md cursor-pointer">Earlier journey</summary>
      <p className="type-body-sm mt-2">Everything you finished is still here.</p>
      <div role="group" aria-label="Earlier versions" className="mt-2 flex flex-wrap gap-2">
        {versions.map((v) => (
          <button
            key={v.version}
            type="button"
            title={v.note ?? undefined}
            aria-pressed={chosen === v.version}
            onClick={() => setChosen(v.version)}
            className="type-body-sm rounded-full border border-(--color-divider-subtle) px-3 py-1 aria-pressed:bg-(--color-scrim-5)"
          >
            {versionSourceLabel(v.source)} · {versionDate(v.created_at)}
          </button>
        ))}
      </div>
      {snapshot && (
        <div className="mt-3 flex flex-col gap-3">
          {opening && <ul>{lessonRow(opening)}</ul>}
          {orderedOutline(snapshot).map((m) => (
            <section key={m.id}>
              <h4 className="type-label-sm">{m.title}</h4>
              <ul className="flex flex-col gap-1">
                {lessons.filter((c) => !isOpening(c) && c.batch_index === m.order_index).map(lessonRow)}
              </ul>
            </section>
          ))}
        </div>
      )}
    </details>
  );
}
