import { Link } from "react-router-dom";
import { fileName } from "../../lib/pursuits/file-param";
import type { PursuitFile } from "../../lib/pursuits/records";
import { formatMediumDate } from "../../ui/dates/date-format";

function FileList({ title, files }: { title: string; files: PursuitFile[] }) {
  if (!files.length) return null;
  return (
    <div>
      <h4 className="type-label-md mb-1">{title}</h4>
      <ul className="flex flex-col gap-1">
        {files.map((f) => (
          <li key={f.path} className="flex items-baseline gap-2">
            <Link to={`?file=${encodeURIComponent(f.path)}`} className="type-body-sm underline underline-offset-2">
              {fileName(f.path)}
            </Link>
            {f.updated_at && <span className="type-body-xs text-(--color-text-secondary)">{formatMediumDate(f.updated_at)}</span>}
          </li>
        ))}
      </ul>
    </div>
  );
}

/** The files made but placed at no step ("Also made") and the gathered sources ("Gathered"). */
export function Workbench({ files, placed }: { files: PursuitFile[]; placed: ReadonlySet<string> }) {
  const made = files.filter((f) => f.path.startsWith("files/") && !placed.has(f.path));
  const gathered = files.filter((f) => f.path.startsWith("sources/"));
  if (!made.length && !gathered.length) return null;
  return (
    <section data-component="Workbench" aria-label="Workbench" className="flex flex-col gap-3">
      <FileList title="Also made" files={made} />
      <FileList title="Gathered" files={gathered} />
    </section>
  );
}
