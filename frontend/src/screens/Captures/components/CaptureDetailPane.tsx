import { useEffect, useRef, useState } from "react";
import { createPortal } from "react-dom";
import { useNavigate } from "react-router-dom";
import { setCaptureTags } from "../../../lib/captures/client";
import {
  KICKERS,
  captureHref,
  captureImage,
  captureKind,
  detailTitle,
  isStorageUrl,
  referenceLabel,
} from "../../../lib/captures/display";
import type { Capture } from "../../../lib/captures/records";
import { ensureAnalyses, upsertCapture, useCapturesStore } from "../../../lib/captures/store";
import { lessonOf } from "../../../lib/captures/tags";
import { Button } from "../../../ui/Button";
import { Markdown } from "../../../ui/markdown";
import { useOverlay } from "../../../ui/overlays/overlay-stack";
import { WaypointEditor } from "../../../ui/WaypointEditor";

const DATE = new Intl.DateTimeFormat("en-US", { month: "short", day: "numeric", year: "numeric" });

/**
 * One bookmark in full: picture, text, link, analyses, tags, and the way to the assistant. A rail
 * beside the list where the window has room for one; otherwise (`sheet`) a full-window sheet in
 * the overlay stack, which takes focus and gives it back when it closes.
 */
export function CaptureDetailPane({
  capture,
  starred,
  sheet = false,
  onStar,
  onDelete,
  onClose,
}: {
  capture: Capture;
  starred: boolean;
  sheet?: boolean;
  onStar: () => void;
  onDelete: () => void;
  onClose: () => void;
}) {
  const root = useRef<HTMLElement>(null);
  useOverlay(sheet, onClose, root);
  const navigate = useNavigate();
  const known = useCapturesStore((s) => s.waypoints);
  const analyses = useCapturesStore((s) => s.analysesById[capture.id]);
  const kind = captureKind(capture);
  const href = kind === "voice" ? null : captureHref(capture);
  const image = captureImage(capture);
  const audio = kind === "voice" ? captureHref(capture) : null;
  const wantsAnalyses = (!!capture.url && !isStorageUrl(capture.url)) || capture.content_type === "link";
  const lesson = lessonOf(capture.waypoints);

  useEffect(() => {
    if (wantsAnalyses) void ensureAnalyses(capture.id);
  }, [capture.id, wantsAnalyses]);

  // As a sheet, Escape is the overlay stack's.
  useEffect(() => {
    if (sheet) return;
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Escape" && !event.defaultPrevented) onClose();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [onClose, sheet]);

  const [tagError, setTagError] = useState(false);
  const changeTags = async (tags: string[]) => {
    const answer = await setCaptureTags(capture.id, tags);
    setTagError(!answer);
    if (answer) upsertCapture(answer);
  };

  const explore = () => {
    const good = analyses?.find((a) => a.success);
    const label = referenceLabel(
      good?.hook || good?.title || capture.hook || capture.title || capture.content || capture.url || "Bookmark",
    );
    navigate("/chat", {
      state: {
        prompt: `Pelloch, help me explore this bookmark: [[ref:capture:${capture.id}|${label}]]`,
        surface: { kind: "capture", capture_id: capture.id },
      },
    });
  };

  const created = Date.parse(capture.created_at);
  const pane = (
    <aside
      ref={root}
      data-component="CaptureDetailPane"
      data-mode={sheet ? "sheet" : "rail"}
      aria-label="Bookmark"
      {...(sheet ? { role: "dialog", "aria-modal": true, tabIndex: -1 } : {})}
      className={
        sheet
          ? "fixed inset-0 z-40 flex flex-col gap-3 overflow-y-auto bg-(--color-surface-base) p-4 text-(--color-text-primary) outline-none"
          : "flex w-[420px] shrink-0 flex-col gap-3 overflow-y-auto border-l border-(--color-border-subtle) p-4"
      }
    >
      <div className="flex items-start gap-2">
        <div className="min-w-0 flex-1">
          <p className="type-kicker text-(--color-text-secondary)">{KICKERS[kind]}</p>
          <h2 className="type-heading-sm break-words">{detailTitle(capture)}</h2>
        </div>
        <Button
          variant="ghost"
          size="sm"
          icon="star"
          aria-label={starred ? "Unstar" : "Star"}
          aria-pressed={starred}
          onClick={onStar}
          affordanceId="capture-detail.star"
        />
        <Button
          variant="ghost"
          size="sm"
          icon="trash"
          aria-label="Delete bookmark"
          onClick={onDelete}
          affordanceId="capture-detail.delete"
        />
        <Button
          variant="ghost"
          size="sm"
          icon="x"
          aria-label="Close"
          onClick={onClose}
          affordanceId="capture-detail.close"
        />
      </div>
      {image && <img src={image} alt="" className="max-h-80 w-full rounded-md object-contain" data-part="image" />}
      {audio && <audio controls src={audio} className="w-full" data-part="audio" />}
      {capture.content && <Markdown>{capture.content}</Markdown>}
      {capture.transcript && capture.transcript !== capture.content && (
        <section>
          <h3 className="type-label-sm">Transcript</h3>
          <p className="type-body-sm whitespace-pre-wrap">{capture.transcript}</p>
        </section>
      )}
      {href && (
        <a
          href={href}
          target="_blank"
          rel="noreferrer noopener"
          className="type-body-sm break-all text-(--color-text-link) underline"
          data-part="link"
        >
          {isStorageUrl(capture.url) ? "Open file" : href}
        </a>
      )}
      {wantsAnalyses && (
        <section data-part="analyses" className="flex flex-col gap-2">
          {!analyses && <p className="type-body-xs text-(--color-text-secondary)">Analyzing link…</p>}
          {analyses
            ?.filter((a) => a.success)
            .map((a, i) => (
              <div key={`${a.url ?? ""}-${i}`} className="rounded-md bg-(--color-surface-sunken) p-3">
                <h3 className="type-label-sm">Summary</h3>
                {a.hook && <p className="type-body-sm font-medium">{a.hook}</p>}
                {a.summary && <p className="type-body-sm">{a.summary}</p>}
                <div className="mt-1 flex flex-wrap gap-1">
                  {a.topics.map((t) => (
                    <span key={t} className="type-body-xs rounded-sm border border-(--color-border-default) px-1">
                      {t}
                    </span>
                  ))}
                </div>
              </div>
            ))}
        </section>
      )}
      {lesson && (
        <a href={lesson.href} className="type-body-sm text-(--color-text-link) underline" data-part="lesson">
          From your lesson on {lesson.title}
        </a>
      )}
      <div>
        <h3 className="type-label-sm mb-1">Tags</h3>
        <WaypointEditor tags={capture.waypoints} onChange={(tags) => void changeTags(tags)} pool={known} />
        {tagError && (
          <p role="alert" className="type-body-xs text-(--color-red-600)">
            The tags could not be saved.
          </p>
        )}
      </div>
      {Number.isFinite(created) && <p className="type-body-xs text-(--color-text-secondary)">{DATE.format(created)}</p>}
      <Button variant="secondary" onClick={explore} affordanceId="capture-detail.explore">
        Explore with Pelloch
      </Button>
    </aside>
  );
  return sheet ? createPortal(pane, document.body) : pane;
}
