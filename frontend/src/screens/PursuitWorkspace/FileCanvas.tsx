import { useEffect, useState } from "react";
import { parseResearchNotes } from "../../lib/research";
import { readPursuitFile } from "../../lib/pursuits/client";
import { fileName } from "../../lib/pursuits/file-param";
import { Button } from "../../ui/Button";
import { Markdown } from "../../ui/markdown/Markdown";
import { Spinner } from "../../ui/Spinner";
import { PursuitResearchNotes } from "../Research/PursuitResearchNotes";

export const FILE_FAILED = "This one would not open. Head back and try again.";

/** One file the pursuit's work made or gathered: research notes, an article, or plain text. */
export function FileCanvas({ pursuitId, path, onBack }: { pursuitId: string; path: string; onBack: () => void }) {
  const [content, setContent] = useState<string | null>(null);
  const [failed, setFailed] = useState(false);

  useEffect(() => {
    const abort = new AbortController();
    setContent(null);
    setFailed(false);
    readPursuitFile(pursuitId, path, abort.signal).then(
      (text) => !abort.signal.aborted && setContent(text),
      () => !abort.signal.aborted && setFailed(true),
    );
    return () => abort.abort();
  }, [pursuitId, path]);

  let body;
  if (failed) body = <p role="alert" className="type-body-md">{FILE_FAILED}</p>;
  else if (content === null) body = <Spinner label="Opening the file" />;
  else {
    const notes = parseResearchNotes(path, content);
    if (notes) body = <PursuitResearchNotes notes={notes} />;
    else if (path.endsWith(".md"))
      body = (
        <Markdown variant="article" dataComponent="PursuitFileArticle">
          {content}
        </Markdown>
      );
    else
      body = (
        <figure>
          <figcaption className="type-label-md mb-2">{fileName(path)}</figcaption>
          <pre tabIndex={0} className="type-body-sm overflow-auto rounded-xl bg-(--color-background-secondary) p-3 whitespace-pre-wrap">
            {content}
          </pre>
        </figure>
      );
  }
  return (
    <section data-component="FileCanvas" data-file={path} aria-label={fileName(path)} className="flex flex-col gap-3 p-4">
      <div>
        <Button size="sm" variant="ghost" icon="arrow-left" onClick={onBack}>
          Back to the route
        </Button>
      </div>
      {body}
    </section>
  );
}
