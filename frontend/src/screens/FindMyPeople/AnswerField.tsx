/**
 * One of the two answers of the people card, typed or dictated: "Say your answer" records (or uses
 * the browser's recognition) and writes what was said after what is already there.
 */
import { useEffect, useId, useRef, useState } from "react";
import { TextArea } from "../../ui/fields/TextArea";
import { browserDictationDeps, Dictation, type DictationState } from "../Chat/composer/dictation";

export function AnswerField({
  label,
  value,
  onChange,
}: {
  label: string;
  value: string;
  onChange: (text: string) => void;
}) {
  const id = useId();
  const [dictation, setDictation] = useState<DictationState | null>(null);
  const dictator = useRef<Dictation | null>(null);
  const latest = useRef(onChange);
  latest.current = onChange;
  useEffect(() => () => dictator.current?.cancel(), []);
  const supported = dictation?.supported ?? true;

  const talk = () => {
    if (dictation?.listening) return dictator.current?.stop();
    dictator.current ??= new Dictation(
      browserDictationDeps(),
      (text) => latest.current(text),
      (state) => setDictation(state),
    );
    if (!dictator.current.state.supported) return setDictation(dictator.current.state);
    void dictator.current.start(value);
  };

  return (
    <div className="flex flex-col gap-1">
      <label htmlFor={id} className="type-label-md">
        {label}
      </label>
      <TextArea id={id} rows={3} value={value} onChange={(e) => onChange(e.target.value)} />
      {supported && (
        <div className="flex flex-wrap items-center gap-2">
          <button
            type="button"
            aria-pressed={!!dictation?.listening}
            disabled={!!dictation?.transcribing}
            onClick={talk}
            className="type-label-sm rounded-md border border-(--color-card-border) px-2 py-1"
          >
            {dictation?.transcribing ? "Writing that down" : dictation?.listening ? "Stop" : "Say your answer"}
          </button>
          {dictation?.error && (
            <p role="status" className="type-body-xs text-(--color-text-secondary)">
              {dictation.error}
            </p>
          )}
        </div>
      )}
    </div>
  );
}
