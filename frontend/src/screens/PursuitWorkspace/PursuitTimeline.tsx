import { useLayoutEffect, useMemo, useRef, useState } from "react";
import type { Lineage } from "../../lib/pursuits/lineage";
import type { LessonProgress, Moment, Waypoint } from "../../lib/pursuits/records";
import {
  axisDots,
  dayLabel,
  daySummary,
  timelineDays,
  timelineEntries,
  type TimelineDay,
} from "../../lib/pursuits/timeline";
import { fileName } from "../../lib/pursuits/file-param";
import { Modal } from "../../ui/overlays/Modal";
import { momentStamp } from "./MontageCanvas";
import { isClosed } from "./StepDetails";

function TimelineDayAxis({
  days,
  open,
  onOpen,
}: {
  days: TimelineDay[];
  open: string | null;
  onOpen: (key: string) => void;
}) {
  const ref = useRef<HTMLDivElement>(null);
  const [width, setWidth] = useState(0);
  useLayoutEffect(() => {
    const element = ref.current;
    if (!element) return;
    const measure = () => setWidth(element.clientWidth);
    measure();
    const observer = new ResizeObserver(measure);
    observer.observe(element);
    return () => observer.disconnect();
  }, []);
  const dots = axisDots(days, width);
  return (
    <div ref={ref} data-component="TimelineDayAxis" className="relative h-14 w-full">
      <div aria-hidden className="absolute inset-x-0 top-1/2 h-px bg-(--color-divider-subtle)" />
      {dots.map((dot) => (
        <button
          key={dot.key}
          type="button"
          data-day={dot.key}
          aria-label={dayLabel(dot.key)}
          aria-pressed={dot.key === open}
          onClick={() => onOpen(dot.key)}
          className="absolute top-1/2 flex -translate-x-1/2 -translate-y-1/2 items-center justify-center"
          style={{ left: dot.x, width: dot.hit, height: dot.hit }}
        >
          {dot.photo ? (
            <img
              src={dot.photo}
              alt=""
              data-part="photo-dot"
              className="rounded-full object-cover"
              style={{ width: dot.size, height: dot.size }}
            />
          ) : (
            <span
              data-part="dot"
              className={`rounded-full ${dot.key === open ? "bg-(--color-button-primary-bg)" : "bg-(--color-text-secondary)"}`}
              style={{ width: dot.size, height: dot.size }}
            />
          )}
        </button>
      ))}
    </div>
  );
}

/** The pursuit by day: the axis, then each day, the newest open and the others summed up. */
export function PursuitTimeline({
  lineage,
  moments,
  progress,
  waypoints,
}: {
  lineage: Lineage;
  moments: Moment[];
  progress: Map<string, LessonProgress>;
  waypoints: readonly Waypoint[];
}) {
  const days = useMemo(() => timelineDays(timelineEntries(lineage, moments)), [lineage, moments]);
  const [chosen, setChosen] = useState<string | null>(null);
  const [large, setLarge] = useState<Moment | null>(null);
  const open = chosen && days.some((d) => d.key === chosen) ? chosen : (days[0]?.key ?? null);
  const title = (id: string | null) => waypoints.find((w) => w.id === id)?.title ?? null;
  const openLesson = (pathId: string) => !isClosed(progress.get(pathId));

  if (!days.length)
    return (
      <p data-component="PursuitTimeline" className="type-body-md text-(--color-text-secondary)">
        Nothing has happened here yet. The days fill in as you work.
      </p>
    );
  const choose = (key: string) => {
    setChosen(key);
    document.getElementById(`pursuit-day-${key}`)?.scrollIntoView({ block: "nearest" });
  };
  return (
    <section data-component="PursuitTimeline" aria-label="By day" className="flex flex-col gap-3">
      <TimelineDayAxis days={days} open={open} onOpen={choose} />
      <ol className="flex flex-col gap-2">
        {days.map((day) => {
          const isOpen = day.key === open;
          let shownWaypoint: string | null | undefined;
          return (
            <li
              key={day.key}
              id={`pursuit-day-${day.key}`}
              data-day={day.key}
              data-open={isOpen}
              className="rounded-xl border border-(--color-divider-subtle) p-3"
            >
              <button
                type="button"
                aria-expanded={isOpen}
                onClick={() => setChosen(day.key)}
                className="flex w-full items-baseline gap-2 text-left"
              >
                <span className="type-label-md capitalize">{dayLabel(day.key)}</span>
                {!isOpen && (
                  <span data-part="summary" className="type-body-xs text-(--color-text-secondary)">
                    {daySummary(day, openLesson)}
                  </span>
                )}
              </button>
              {isOpen && (
                <ul className="mt-2 flex flex-col gap-1">
                  {day.entries.map((entry, i) => {
                    const heading = entry.waypointId !== shownWaypoint ? title(entry.waypointId) : null;
                    shownWaypoint = entry.waypointId;
                    return (
                      <li key={i} className="type-body-sm">
                        {heading && <p className="type-label-sm mt-1">{heading}</p>}
                        {entry.kind === "mark" && <span>{entry.mark.text}</span>}
                        {entry.kind === "lesson" && <span>Question: {entry.lesson.question}</span>}
                        {entry.kind === "file" && <span>Made {fileName(entry.file.path)}</span>}
                        {entry.kind === "moment" && (
                          <button
                            type="button"
                            data-part="photo"
                            aria-label={`Show ${entry.moment.caption ? `“${entry.moment.caption}”` : "this photo"} large`}
                            onClick={() => setLarge(entry.moment)}
                            className="rounded-lg"
                          >
                            <img src={entry.moment.media_url} alt="" className="h-20 rounded-lg object-cover" />
                          </button>
                        )}
                      </li>
                    );
                  })}
                </ul>
              )}
            </li>
          );
        })}
      </ol>
      <Modal
        open={large !== null}
        onClose={() => setLarge(null)}
        id="pursuit-photo"
        title={large?.caption || "A kept photo"}
        className="max-w-3xl"
      >
        {large && (
          <figure data-component="PursuitPhotoLarge" className="flex flex-col gap-2">
            <img
              src={large.media_url}
              alt={large.caption || "A kept photo"}
              className="max-h-[70vh] w-full rounded-lg object-contain"
            />
            <figcaption className="type-body-sm flex flex-wrap items-baseline gap-2">
              {large.caption && <span>{large.caption}</span>}
              <time dateTime={large.created_at} className="text-(--color-text-secondary)">
                {momentStamp(large.created_at)}
              </time>
            </figcaption>
          </figure>
        )}
      </Modal>
    </section>
  );
}
