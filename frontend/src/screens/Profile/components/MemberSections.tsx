/**
 * The member's sections: what they build and have built, what they know, learn and look for, and
 * the groups they run. The owner adds and removes entries in edit mode.
 */
import { useId, useState, type FormEvent } from "react";
import { serviceUrl } from "../../../lib/core/links";
import type { MemberProfile, MemberProject } from "../../../lib/people/member-profile";
import { Button } from "../../../ui/Button";

type ListKey = "knows" | "learning" | "lookingFor";

const LISTS: Array<{ key: ListKey; title: string; add: string }> = [
  { key: "knows", title: "Knows", add: "Add a skill" },
  { key: "learning", title: "Learning", add: "Add something you're learning" },
  { key: "lookingFor", title: "Looking for", add: "Add what you're looking for" },
];

function Projects({ title, projects }: { title: string; projects: readonly MemberProject[] }) {
  const shown = projects.filter((p) => !p.hidden);
  if (!shown.length) return null;
  return (
    <section aria-label={title} className="flex flex-col gap-2">
      <h2 className="type-heading-xs">{title}</h2>
      <ul className="flex flex-col gap-2">
        {shown.map((project) => (
          <li
            key={project.id ?? project.title}
            className="flex gap-3 rounded-lg border border-(--color-card-border) p-3"
          >
            {serviceUrl(project.coverUrl, { media: true }) && (
              <img
                src={serviceUrl(project.coverUrl, { media: true })!}
                alt=""
                className="size-12 rounded object-cover"
              />
            )}
            <div className="flex min-w-0 flex-col">
              <p className="type-body-md font-medium">{project.title}</p>
              {project.line && <p className="type-body-sm text-(--color-text-secondary)">{project.line}</p>}
              {project.group?.memberCount !== undefined && (
                <p className="type-body-xs text-(--color-text-secondary)">
                  {project.group.memberCount} {project.group.memberCount === 1 ? "person" : "people"}
                </p>
              )}
            </div>
          </li>
        ))}
      </ul>
    </section>
  );
}

function EditableList({
  title,
  add,
  items,
  editing,
  onChange,
}: {
  title: string;
  add: string;
  items: readonly string[];
  editing: boolean;
  onChange: (next: string[]) => void;
}) {
  const [draft, setDraft] = useState("");
  const fieldId = useId();
  if (!items.length && !editing) return null;
  const submit = (event: FormEvent) => {
    event.preventDefault();
    const entry = draft.trim();
    if (!entry || items.some((i) => i.toLowerCase() === entry.toLowerCase())) return;
    onChange([...items, entry]);
    setDraft("");
  };
  return (
    <section aria-label={title} className="flex flex-col gap-2">
      <h2 className="type-heading-xs">{title}</h2>
      <ul className="flex flex-wrap gap-2">
        {items.map((item) => (
          <li
            key={item}
            className="type-body-sm flex items-center gap-1 rounded-full border border-(--color-card-border) px-3 py-1"
          >
            {item}
            {editing && (
              <button
                type="button"
                aria-label={`Remove ${item}`}
                className="rounded-full px-1 text-(--color-text-secondary) hover:text-(--color-text-primary)"
                onClick={() => onChange(items.filter((i) => i !== item))}
              >
                ×
              </button>
            )}
          </li>
        ))}
      </ul>
      {editing && (
        <form onSubmit={submit} className="flex flex-wrap items-center gap-2">
          <label htmlFor={fieldId} className="sr-only">
            {add}
          </label>
          <input
            id={fieldId}
            value={draft}
            onChange={(e) => setDraft(e.target.value)}
            placeholder={add}
            className="type-body-sm min-w-0 flex-1 rounded-md border border-(--color-input-border) bg-(--color-input-bg) px-2 py-1"
          />
          <Button size="sm" variant="secondary" type="submit" disabled={!draft.trim()}>
            {add}
          </Button>
        </form>
      )}
    </section>
  );
}

export function MemberSections({
  member,
  editing,
  onListChange,
}: {
  member: MemberProfile;
  editing: boolean;
  onListChange: (key: ListKey, next: string[]) => void;
}) {
  return (
    <div data-component="MemberSections" className="flex flex-col gap-5">
      <Projects title="Building" projects={member.building} />
      <Projects title="Built" projects={member.built ?? []} />
      {LISTS.map(({ key, title, add }) => (
        <EditableList
          key={key}
          title={title}
          add={add}
          items={member[key]}
          editing={editing}
          onChange={(next) => onListChange(key, next)}
        />
      ))}
    </div>
  );
}
