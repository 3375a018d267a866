import { useState } from "react";
import type { ShownCollection } from "../../../lib/captures/collections";
import { overlapCount, sharedTagCount } from "../../../lib/captures/collections";
import type { ComposerKind } from "../../../lib/captures/compose";
import type { Capture } from "../../../lib/captures/records";
import { Button } from "../../../ui/Button";
import { CaptureRow } from "./CaptureRow";
import { CaptureSearchPill } from "./CaptureSearchPill";
import { CollectionsStrip } from "./CollectionsStrip";
import { VoiceRecorderBar } from "./VoiceRecorderBar";
import type { VoiceTake } from "../../../lib/captures/composer";

const RECENT = 6;
const WEEK_MS = 7 * 24 * 3600 * 1000;

const ACTIONS: Array<{ kind: ComposerKind; label: string; icon: string }> = [
  { kind: "link", label: "Save a link", icon: "link" },
  { kind: "note", label: "Write a note", icon: "note-pencil" },
  { kind: "image", label: "Add an image", icon: "image" },
  { kind: "file", label: "Import a file", icon: "file" },
];

export interface HomeProps {
  captures: Capture[];
  collections: ShownCollection[];
  starred: ReadonlySet<string>;
  selectedId: string | null;
  xPrompt: boolean;
  needsReauth: boolean;
  onConnectX: () => void;
  /** The connection's start is on its way. */
  connectingX: boolean;
  /** The connection goes on in the system browser. */
  waitingForX: boolean;
  connectXError: string | null;
  onOpen: (capture: Capture) => void;
  onStar: (id: string) => void;
  onDelete: (capture: Capture) => void;
  onCompose: (kind: ComposerKind) => void;
  onVoice: (take: VoiceTake) => void;
  onNewCollection: (() => void) | null;
  onCanvas: (key: string | null) => void;
  phone: boolean;
}

/** The bookmarks home: search, collections, counts, the ways to add, and the recent list. */
export function CapturesHome(props: HomeProps) {
  const { captures, collections, starred, selectedId } = props;
  const [showAll, setShowAll] = useState(false);
  const [recording, setRecording] = useState(false);
  const byCreated = [...captures].sort((a, b) => (Date.parse(b.created_at) || 0) - (Date.parse(a.created_at) || 0));
  const listed = showAll ? byCreated : byCreated.slice(0, RECENT);
  const recentCount = captures.filter((c) => Date.now() - (Date.parse(c.created_at) || 0) < WEEK_MS).length;
  return (
    <div data-component="CapturesHome" className="flex min-w-0 flex-1 flex-col gap-5 overflow-y-auto p-4 sm:p-6">
      <h1 className="type-heading-md">Bookmarks</h1>
      <CaptureSearchPill captures={captures} onOpen={props.onOpen} />
      {props.needsReauth && (
        <div role="status" className="rounded-md border border-(--color-border-default) p-3">
          <p className="type-body-sm font-medium">Reconnect X to keep bookmarks current</p>
          <p className="type-body-xs">
            Your saved posts are still here. Reconnect X to bring in anything new.{" "}
            <a href="/integrations" className="underline">
              Reconnect X
            </a>
          </p>
        </div>
      )}
      {props.xPrompt && (
        <div className="rounded-md border border-(--color-border-default) p-3" data-part="x-prompt">
          <p className="type-body-sm font-medium">Bring in what you already save</p>
          <p className="type-body-xs">
            Connect X and everything you have bookmarked there shows up here, and keeps showing up as you save more.
          </p>
          <Button
            size="sm"
            variant="secondary"
            disabled={props.connectingX}
            loading={props.connectingX}
            onClick={props.onConnectX}
            affordanceId="captures.connect-x"
          >
            Connect X
          </Button>
          {props.waitingForX && (
            <p role="status" className="type-body-xs mt-1 text-(--color-text-secondary)">
              Finish connecting in your browser, then come back here.
            </p>
          )}
          {props.connectXError && (
            <p role="alert" className="type-body-xs mt-1 text-(--color-state-error-default)">
              {props.connectXError}
            </p>
          )}
        </div>
      )}
      <CollectionsStrip collections={collections} onOpen={props.onCanvas} />
      <section data-component="CapturesStats" aria-label="Counts" className="flex flex-wrap items-center gap-3">
        <button
          type="button"
          className="type-body-sm rounded-md border border-(--color-border-default) px-3 py-2"
          onClick={() => setShowAll(true)}
        >
          <span className="font-semibold" data-part="all-count">
            {captures.length}
          </span>{" "}
          All items
        </button>
        <span className="type-body-sm rounded-md border border-(--color-border-default) px-3 py-2">
          <span className="font-semibold">{recentCount}</span> New
        </span>
        <button
          type="button"
          className="type-body-sm rounded-md border border-(--color-border-default) px-3 py-2"
          onClick={() => props.onCanvas(null)}
        >
          <span className="font-semibold" data-part="collection-count">
            {sharedTagCount(captures)}
          </span>{" "}
          Collections
        </button>
        {props.phone && (
          <span className="type-body-sm rounded-md border border-(--color-border-default) px-3 py-2">
            <span className="font-semibold">{overlapCount(captures)}</span> Overlaps
          </span>
        )}
        {props.onNewCollection && (
          <Button
            size="sm"
            variant="secondary"
            icon="plus"
            onClick={props.onNewCollection}
            affordanceId="captures.new-collection"
          >
            New collection
          </Button>
        )}
      </section>
      <div className="flex flex-wrap gap-2">
        <Button
          size="sm"
          variant="ghost"
          icon="microphone"
          onClick={() => setRecording(true)}
          disabled={recording}
          affordanceId="captures.add-voice"
        >
          Record a voice note
        </Button>
        {ACTIONS.map((a) => (
          <Button
            key={a.kind}
            size="sm"
            variant="ghost"
            icon={a.icon}
            onClick={() => props.onCompose(a.kind)}
            affordanceId={`captures.add-${a.kind}`}
          >
            {a.kind === "image" && props.phone ? "Add from library" : a.label}
          </Button>
        ))}
      </div>
      {recording && (
        <VoiceRecorderBar
          onDone={(take) => {
            setRecording(false);
            props.onVoice(take);
          }}
          onDiscard={() => setRecording(false)}
        />
      )}
      {captures.length === 0 ? (
        <div data-part="empty" className="flex flex-col items-start gap-2">
          <p className="type-body-sm">No bookmarks yet. Save a link, note, or photo and it will land here.</p>
          <Button onClick={() => props.onCompose("any")} affordanceId="captures.add-any">
            Add bookmark
          </Button>
        </div>
      ) : (
        <section aria-labelledby="captures-recent" className="flex flex-col gap-2">
          <h2 id="captures-recent" className="type-heading-xs">
            {showAll ? "All Bookmarks" : "Recent Bookmarks"}
          </h2>
          <ul className="flex flex-col gap-2">
            {listed.map((c) => (
              <CaptureRow
                key={c.id}
                capture={c}
                starred={starred.has(c.id)}
                active={c.id === selectedId}
                onOpen={() => props.onOpen(c)}
                onStar={() => props.onStar(c.id)}
                onDelete={() => props.onDelete(c)}
              />
            ))}
          </ul>
          {!showAll && captures.length > RECENT && (
            <Button variant="link" onClick={() => setShowAll(true)} affordanceId="captures.show-all">
              Show all {captures.length}
            </Button>
          )}
        </section>
      )}
    </div>
  );
}
