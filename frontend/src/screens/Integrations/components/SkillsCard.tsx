import { useCallback, useEffect, useRef, useState, type ChangeEvent, type FormEvent } from "react";
import * as client from "../../../lib/integrations/client";
import type { Skill, SkillPreview } from "../../../lib/integrations/records";
import { Button } from "../../../ui/Button";
import { TextInput } from "../../../ui/fields/TextInput";
import { Notice } from "../../../ui/Surfaces";
import { Skeleton } from "../../../ui/Skeleton";

const blockedLine = (skill: Skill) => `${skill.name} wasn't added: ${skill.review?.summary ?? ""}`;

/** Skills the user teaches Pelloch: found from a source, or uploaded as a zip or a folder. */
export function SkillsCard() {
  const [skills, setSkills] = useState<Skill[] | null>(null);
  const [source, setSource] = useState("");
  const [found, setFound] = useState<{ source: string; skills: SkillPreview[] } | null>(null);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [blocked, setBlocked] = useState<string | null>(null);
  const zipInput = useRef<HTMLInputElement>(null);
  const folderInput = useRef<HTMLInputElement>(null);

  const reload = useCallback(async () => {
    try {
      setSkills(await client.loadSkills());
    } catch {
      setError("Your skills couldn't load. Please try again.");
      setSkills((s) => s ?? []);
    }
  }, []);
  useEffect(() => void reload(), [reload]);
  // React has no prop for the folder picker's attribute.
  useEffect(() => folderInput.current?.setAttribute("webkitdirectory", ""), []);

  const run = async (work: () => Promise<Skill[] | void>, failure: string) => {
    if (busy) return;
    setBusy(true);
    setError(null);
    setBlocked(null);
    try {
      const added = await work();
      const refused = (added ?? []).find((s) => s.status === "blocked");
      if (refused) setBlocked(blockedLine(refused));
      await reload();
    } catch {
      setError(failure);
    } finally {
      setBusy(false);
    }
  };

  const find = (event: FormEvent) => {
    event.preventDefault();
    const text = source.trim();
    if (!text) return;
    void run(async () => {
      const previews = await client.previewSkills(text);
      if (previews.length === 0) throw new Error("nothing found");
      setFound({ source: text, skills: previews });
    }, "Nothing was found there.");
  };

  const upload = (event: ChangeEvent<HTMLInputElement>) => {
    const files = [...(event.target.files ?? [])];
    event.target.value = "";
    if (files.length > 0) void run(() => client.uploadSkillFiles(files), "That upload couldn't be added.");
  };

  return (
    <div data-component="SkillsCard" className="flex flex-col gap-3">
      <p className="type-body-sm">
        Teach Pelloch how you like a kind of task done. Paste a GitHub link, owner/repo, or an{" "}
        <code>npx skills add</code> command.
      </p>
      {error && <Notice tone="error">{error}</Notice>}
      {blocked && <Notice tone="warning">{blocked}</Notice>}
      <form className="flex flex-wrap gap-2" onSubmit={find}>
        <TextInput
          aria-label="Skill source"
          className="min-w-0 flex-1"
          value={source}
          placeholder="npx skills add anthropics/skills --skill pdf"
          onChange={(e) => setSource(e.target.value)}
        />
        <Button type="submit" size="sm" disabled={busy || !source.trim()}>
          Find skills
        </Button>
      </form>
      {busy && (
        <p role="status" className="type-body-xs text-(--color-text-secondary)">
          Checking the skill…
        </p>
      )}
      {found && (
        <ul className="flex flex-col gap-2" aria-label="Skills found">
          {found.skills.map((preview) => (
            <li
              key={preview.name}
              className="flex items-center gap-2 rounded-lg border border-(--color-border-subtle) p-2"
            >
              <div className="min-w-0 flex-1">
                <p className="type-label-sm">{preview.name}</p>
                <p className="type-body-xs text-(--color-text-secondary)">{preview.description}</p>
              </div>
              <Button
                size="xs"
                disabled={busy}
                aria-label={`Add ${preview.name}`}
                onClick={() =>
                  void run(
                    async () => [await client.addSkill(found.source, preview.name)],
                    "That skill couldn't be added.",
                  )
                }
              >
                Add
              </Button>
            </li>
          ))}
        </ul>
      )}
      <div className="flex flex-wrap gap-2">
        <Button size="sm" variant="secondary" disabled={busy} onClick={() => zipInput.current?.click()}>
          Upload a zip
        </Button>
        <Button size="sm" variant="secondary" disabled={busy} onClick={() => folderInput.current?.click()}>
          Upload a folder
        </Button>
        <input ref={zipInput} type="file" accept=".zip" hidden aria-label="Zip file" onChange={upload} />
        <input ref={folderInput} type="file" multiple hidden aria-label="Skill folder" onChange={upload} />
      </div>
      {skills === null ? (
        <Skeleton className="h-10 w-full" />
      ) : (
        skills.length > 0 && (
          <ul className="flex flex-col gap-2" aria-label="Your skills">
            {skills.map((skill) => (
              <li
                key={skill.id}
                data-skill={skill.name}
                className="flex flex-col gap-1 rounded-lg border border-(--color-border-subtle) p-3"
              >
                <div className="flex flex-wrap items-center gap-2">
                  <p className="type-label-md flex-1">{skill.name}</p>
                  {skill.status === "blocked" && (
                    <span className="type-label-sm rounded-full bg-(--color-state-warning-subtle) px-2 text-(--color-state-warning-strong)">
                      Blocked
                    </span>
                  )}
                  <Button
                    size="xs"
                    variant="ghost"
                    disabled={busy}
                    aria-label={`Remove ${skill.name}`}
                    onClick={() => void run(() => client.removeSkill(skill.id), "That skill couldn't be removed.")}
                  >
                    Remove
                  </Button>
                </div>
                {skill.description && <p className="type-body-xs text-(--color-text-secondary)">{skill.description}</p>}
                {skill.status === "blocked" && skill.review && (
                  <>
                    <p className="type-body-xs">{skill.review.summary}</p>
                    {skill.review.findings.length > 0 && (
                      <ul className="type-body-xs list-disc pl-4">
                        {skill.review.findings.map((f) => (
                          <li key={f}>{f}</li>
                        ))}
                      </ul>
                    )}
                  </>
                )}
              </li>
            ))}
          </ul>
        )
      )}
      <p className="type-body-xs text-(--color-text-tertiary)">
        Every skill is checked before it&apos;s added. A skill can change how Pelloch works, but never what it&apos;s
        allowed to do.
      </p>
    </div>
  );
}
