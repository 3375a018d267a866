import { useState } from "react";
import type { NotesSource, ResearchNotes } from "../../lib/research";
import { Button } from "../../ui/Button";
import { CustomLink } from "../../ui/CustomLink";

function Source({ source }: { source: NotesSource }) {
  const [open, setOpen] = useState(false);
  return (
    <li className="flex flex-col gap-1">
      <CustomLink href={source.url} className="type-body-md underline underline-offset-2">
        {source.title}
      </CustomLink>
      {source.excerpt && (
        <>
          <div>
            <Button size="sm" variant="ghost" aria-expanded={open} onClick={() => setOpen(!open)}>
              {open ? "Hide saved excerpt" : "Saved excerpt"}
            </Button>
          </div>
          {open && <p className="type-body-sm whitespace-pre-wrap">{source.excerpt}</p>}
        </>
      )}
    </li>
  );
}

/** A research-notes file: the findings, the note, and each cited source once with its excerpt. */
export function PursuitResearchNotes({ notes }: { notes: ResearchNotes }) {
  return (
    <article data-component="PursuitResearchNotes" className="mx-auto flex max-w-3xl flex-col gap-3 p-6">
      {notes.findings.map((finding, i) => (
        <p key={i} className="type-body-md">
          {finding}
        </p>
      ))}
      {(notes.note || notes.findings.length === 0) && (
        <p className="type-body-md">{notes.note || "No useful findings from the available sources."}</p>
      )}
      {notes.sources.length > 0 && (
        <section aria-labelledby="research-notes-sources" className="flex flex-col gap-2">
          <h2 id="research-notes-sources" className="type-heading-sm">
            Sources
          </h2>
          <ul className="flex flex-col gap-3">
            {notes.sources.map((source) => (
              <Source key={source.url} source={source} />
            ))}
          </ul>
        </section>
      )}
    </article>
  );
}
