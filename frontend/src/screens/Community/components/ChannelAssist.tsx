import { useState } from "react";
import { askChannelAssistant, stopChannelAssistant } from "../../../lib/coach/client";

export const ASSIST_FAILED = "Couldn't reach the assistant";

/**
 * A channel's own assistant: a request with the channel's brief, "Thinking it through" while it
 * works, Stop, and more words added to the running request.
 */
export function ChannelAssist({
  communityId,
  channelId,
  brief,
  coachName,
}: {
  communityId: string;
  channelId: string;
  brief: string;
  coachName: string;
}) {
  const [open, setOpen] = useState(false);
  const [text, setText] = useState("");
  const [more, setMore] = useState("");
  const [working, setWorking] = useState(false);
  const [reply, setReply] = useState<string | null>(null);
  const [problem, setProblem] = useState<string | null>(null);
  const fieldId = `assist-${communityId}-${channelId}`;

  const ask = async () => {
    const words = text.trim();
    if (!words || working) return;
    setWorking(true);
    setProblem(null);
    setReply(null);
    try {
      const answer = await askChannelAssistant(communityId, channelId, { text: words, brief });
      if (answer.status !== "stopped") setReply(answer.reply);
      setText("");
    } catch {
      setProblem(ASSIST_FAILED);
    } finally {
      setWorking(false);
    }
  };

  const addMore = async () => {
    const words = more.trim();
    if (!words) return;
    try {
      await askChannelAssistant(communityId, channelId, { text: words, brief, addToRunning: true });
      setMore("");
    } catch {
      setProblem(ASSIST_FAILED);
    }
  };

  const stop = () => void stopChannelAssistant(communityId, channelId).catch(() => setProblem(ASSIST_FAILED));

  return (
    <section
      data-component="ChannelAssist"
      aria-label="Channel assistant"
      className="type-body-xs flex flex-col gap-1 px-3 py-1"
    >
      <button type="button" className="self-start underline" aria-expanded={open} onClick={() => setOpen((v) => !v)}>
        Ask for help with this channel.
      </button>
      {open && (
        <div className="flex flex-col gap-1">
          <label htmlFor={fieldId} className="sr-only">
            Ask for help with this channel.
          </label>
          <div className="flex gap-2">
            <input
              id={fieldId}
              value={text}
              disabled={working}
              className="type-body-sm min-w-0 flex-1 rounded-md border border-(--color-divider-subtle) bg-transparent px-2 py-1"
              onChange={(e) => setText(e.target.value)}
              onKeyDown={(e) => {
                if (e.key === "Enter") {
                  e.preventDefault();
                  void ask();
                }
              }}
            />
            <button
              type="button"
              className="type-label-sm underline"
              disabled={working || !text.trim()}
              onClick={() => void ask()}
            >
              Ask
            </button>
          </div>
          {working && (
            <div className="flex flex-col gap-1">
              <p role="status" className="flex items-center gap-2">
                Thinking it through
                <button type="button" className="type-label-sm underline" onClick={stop}>
                  Stop
                </button>
              </p>
              <div className="flex gap-2">
                <input
                  aria-label={`Add to this while ${coachName} works`}
                  placeholder={`Add to this while ${coachName} works`}
                  value={more}
                  className="type-body-sm min-w-0 flex-1 rounded-md border border-(--color-divider-subtle) bg-transparent px-2 py-1"
                  onChange={(e) => setMore(e.target.value)}
                  onKeyDown={(e) => {
                    if (e.key === "Enter") {
                      e.preventDefault();
                      void addMore();
                    }
                  }}
                />
                <button type="button" className="type-label-sm underline" onClick={() => void addMore()}>
                  Add
                </button>
              </div>
            </div>
          )}
          {reply && (
            <p data-part="assist-reply" className="type-body-sm whitespace-pre-wrap">
              {reply}
            </p>
          )}
          {problem && <p role="alert">{problem}</p>}
        </div>
      )}
    </section>
  );
}
