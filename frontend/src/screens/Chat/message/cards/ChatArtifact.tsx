import { useEffect, useMemo, useRef, useState } from "react";
import { buildFigureDocument, currentFigureTheme } from "../../../../lib/shared/figure-frame";
import { useFigureReports } from "../../../../ui/figure/useFigureReports";
import { apiJson, apiPath } from "../../../../lib/core/api";
import { serviceUrl } from "../../../../lib/core/links";
import { Button } from "../../../../ui/Button";
import { Modal } from "../../../../ui/overlays/Modal";
import { AudioPlayer, type Cue } from "./AudioPlayer";
import { CardFrame, CardLine, CardUnavailable } from "./CardFrame";
import { filmState, nextFilmPoll, type FilmVideo } from "../film";

interface Artifact {
  kind?: string;
  title?: string;
  document?: string;
  media_url?: string;
  meta?: { video?: FilmVideo; libs?: unknown; cues?: Cue[] };
}

/** A film Pelloch makes: its making, its failure, or the film itself. */
export function ChatFilm({ video, failed, title }: { video: FilmVideo; failed: boolean; title: string }) {
  if (failed) return <CardLine alert>This film didn&apos;t come together. Ask Pelloch to try it again.</CardLine>;
  const src = video.status === "ready" ? serviceUrl(video.url, { media: true }) : null;
  if (!src)
    return <CardLine>Pelloch is making this film. It will play right here, usually within fifteen minutes.</CardLine>;
  const portrait = (video.height ?? 0) > (video.width ?? 0);
  return (
    <video
      data-component="ChatFilm"
      controls
      playsInline
      aria-label={title}
      src={src}
      poster={serviceUrl(video.poster, { media: true }) ?? undefined}
      className="w-full rounded-lg"
      style={portrait ? { maxWidth: 360 } : undefined}
    />
  );
}

/** An interactive figure: the service's document in a frame that may run scripts but has no origin of its own. */
function FigureFrame({
  document,
  libs,
  title,
  tall = false,
}: {
  document: string;
  libs?: unknown;
  title: string;
  tall?: boolean;
}) {
  const doc = useMemo(
    () =>
      buildFigureDocument(
        { document, libs: Array.isArray(libs) ? libs.filter((l): l is string => typeof l === "string") : [] },
        currentFigureTheme(),
        window.location.origin,
      ),
    [document, libs],
  );
  // In the message the frame takes the height its content reports; full size it fills the view.
  const frame = useRef<HTMLIFrameElement>(null);
  const { height } = useFigureReports(frame);
  return (
    <iframe
      ref={frame}
      data-component="ArtifactFrame"
      title={title}
      sandbox="allow-scripts"
      srcDoc={doc}
      className={`w-full rounded-lg border-0 ${tall ? "h-[80vh]" : ""}`}
      style={tall ? undefined : { height }}
      data-figure-height={height}
    />
  );
}

/** An artifact Pelloch made, by the reference id in its message. */
export function ChatArtifact({ artifactId, label }: { artifactId: string; label: string }) {
  const [artifact, setArtifact] = useState<Artifact | null>(null);
  const [unavailable, setUnavailable] = useState(false);
  const [now, setNow] = useState(() => Date.now());
  const [fullSize, setFullSize] = useState(false);
  const firstPending = useRef<number | null>(null);

  useEffect(() => {
    let live = true;
    let timer: ReturnType<typeof setTimeout> | undefined;
    let failures = 0;
    let known: Artifact | null = null;
    firstPending.current = null;
    const look = async () => {
      try {
        const answer = await apiJson<Artifact>(apiPath`/api/pelloch/artifacts/${artifactId}`, { redirectOn401: false });
        if (!live) return;
        if (!answer || typeof answer !== "object") throw new Error("no artifact");
        known = answer;
        failures = 0;
        setArtifact(answer);
      } catch {
        if (!live) return;
        if (!known) {
          setUnavailable(true);
          return;
        }
        failures += 1;
      }
      const video = known.meta?.video;
      const at = Date.now();
      setNow(at);
      if (!video) return;
      if (video.status !== "ready" && video.status !== "failed" && firstPending.current === null)
        firstPending.current = at;
      if (filmState(video, at, firstPending.current ?? at) !== "pending") return;
      timer = setTimeout(() => void look(), nextFilmPoll(failures));
    };
    void look();
    return () => {
      live = false;
      clearTimeout(timer);
    };
  }, [artifactId]);

  if (unavailable) return <CardUnavailable component="ChatArtifact">{label} is unavailable</CardUnavailable>;
  if (!artifact) return null;
  const title = artifact.title || label;
  const video = artifact.meta?.video;
  const media = serviceUrl(artifact.media_url, { media: true });
  return (
    <CardFrame component="ChatArtifact" data-kind={artifact.kind ?? ""}>
      <p className="font-semibold">{title}</p>
      {video ? (
        <ChatFilm
          video={video}
          title={title}
          failed={filmState(video, now, firstPending.current ?? now) === "failed"}
        />
      ) : artifact.kind === "audio" && media ? (
        <AudioPlayer src={media} cues={Array.isArray(artifact.meta?.cues) ? artifact.meta.cues : []} />
      ) : artifact.document ? (
        <>
          <FigureFrame document={artifact.document} libs={artifact.meta?.libs} title={title} />
          <div>
            <Button
              size="sm"
              variant="secondary"
              affordanceId="pelloch.artifact.full-size"
              onClick={() => setFullSize(true)}
            >
              Open full size
            </Button>
          </div>
          <Modal
            open={fullSize}
            onClose={() => setFullSize(false)}
            id="pelloch-artifact"
            title={title}
            fullScreenOnPhone
          >
            <FigureFrame document={artifact.document} libs={artifact.meta?.libs} title={title} tall />
          </Modal>
        </>
      ) : null}
    </CardFrame>
  );
}
