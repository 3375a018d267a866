import { useEffect, useMemo, useState, type ReactNode } from "react";
import type { Components } from "react-markdown";
import { lessonLink, videoEmbedUrl } from "../../../lib/paths/lesson-links";
import type { Beat } from "../../../lib/paths/records";
import { Markdown } from "../../../ui/markdown/Markdown";
import { CodeBlockView, type CodeBlock, type CodeCalls } from "../widgets/CodeBlockView";

function ImageOverlay({ src, alt, onClose }: { src: string; alt: string; onClose: () => void }) {
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key === "Escape") onClose();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [onClose]);
  return (
    <div
      role="dialog"
      aria-modal="true"
      aria-label={alt || "Image"}
      className="fixed inset-0 z-50 grid place-items-center bg-black/80 p-6"
      onClick={(e) => {
        if (e.target === e.currentTarget) onClose();
      }}
    >
      <img src={src} alt={alt} className="lp4-night-svg max-h-full max-w-full" />
    </div>
  );
}

function ExpandableImage({ src, alt }: { src?: string; alt?: string }) {
  const [open, setOpen] = useState(false);
  if (!src) return null;
  const svg = src.startsWith("data:image/svg");
  return (
    <>
      <button
        type="button"
        className="block"
        aria-label={`Expand image${alt ? `: ${alt}` : ""}`}
        onClick={() => setOpen(true)}
      >
        <img src={src} alt={alt ?? ""} className={svg ? "lp4-night-svg max-w-full" : "max-w-full"} />
      </button>
      {open && <ImageOverlay src={src} alt={alt ?? ""} onClose={() => setOpen(false)} />}
    </>
  );
}

function LessonAnchor({ href, children }: { href?: string; children?: ReactNode }) {
  if (!href) return <span>{children}</span>;
  const link = lessonLink(href);
  if (link.kind === "video") {
    return (
      <span className="my-3 block aspect-video w-full">
        <iframe
          title="Video"
          src={videoEmbedUrl(link.id, link.start)}
          className="h-full w-full rounded-md"
          sandbox="allow-scripts allow-same-origin allow-presentation"
          allow="encrypted-media; picture-in-picture"
          allowFullScreen
        />
      </span>
    );
  }
  if (link.kind === "audio") return <audio controls src={href} aria-label="Audio" className="my-2 block w-full" />;
  if (link.kind === "artifact") return <span>{children}</span>;
  return (
    <a href={href} target="_blank" rel="noopener noreferrer">
      {children}
    </a>
  );
}

/** Lets data links through to the renderers above; any other address keeps the safe transform. */
function lessonUrl(url: string): string {
  if (/^data:(audio|image)\//.test(url)) return url;
  if (url.startsWith("artifacts/")) return url;
  return /^(https?:|mailto:|#|\/)/i.test(url) ? url : "";
}

const COMPONENTS: Components = {
  a: ({ href, children }) => <LessonAnchor href={href}>{children}</LessonAnchor>,
  img: ({ src, alt }) => <ExpandableImage src={typeof src === "string" ? src : undefined} alt={alt} />,
};

interface SourceRef {
  source?: string;
  url?: string;
}

/** A lesson's prose: Markdown (raw HTML stays text), its runnable code block and its sources. */
export function ProseBeat({ beat, code }: { beat: Beat; code: CodeCalls }) {
  const payload = beat.payload ?? {};
  const markdown = typeof payload.markdown === "string" ? payload.markdown : "";
  const block = payload.code as CodeBlock | undefined;
  const refs = useMemo(
    () => (Array.isArray(payload.source_refs) ? (payload.source_refs as SourceRef[]).filter((r) => r?.source) : []),
    [payload.source_refs],
  );
  return (
    <div className="flex flex-col gap-3">
      <div className="lp4-prose" data-beat-prose={beat.id}>
        <Markdown variant="article" components={COMPONENTS} urlTransform={lessonUrl}>
          {markdown}
        </Markdown>
      </div>
      {block && typeof block.source === "string" && <CodeBlockView beat={beat} block={block} calls={code} />}
      {refs.length > 0 && (
        <p className="type-body-sm text-(--color-text-secondary)" data-no-annotate>
          From {refs.map((r) => r.source).join(" · ")}
        </p>
      )}
    </div>
  );
}
