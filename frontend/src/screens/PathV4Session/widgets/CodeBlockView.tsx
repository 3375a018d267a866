import { lazy, Suspense, useState } from "react";
import {
  artifactSource,
  functionLabel,
  stepTitle,
  stepVariables,
  type RunResult,
  type Walkthrough,
} from "../../../lib/paths/code-run";
import type { Beat } from "../../../lib/paths/records";
import { Button } from "../../../ui/Button";
import { Chip } from "../../../ui/Chip";
import { CodeSnippet } from "../../../ui/markdown/CodeSnippet";
import type { CodeLanguage } from "../../../ui/small/CodeEditor";

const CodeEditor = lazy(() => import("../../../ui/small/CodeEditor"));

export interface CodeBlock {
  language?: string;
  source: string;
  verified?: boolean;
  editable?: boolean;
  verified_output?: string;
}

export interface CodeCalls {
  run(beat: Beat, code: string): Promise<RunResult>;
  walk(beat: Beat, code: string): Promise<Walkthrough>;
}

const EDITOR_LANGUAGES = new Set(["python", "javascript", "jsx", "typescript", "tsx"]);

function editorLanguage(language: string | undefined): CodeLanguage {
  const lang = (language ?? "python").toLowerCase();
  return (EDITOR_LANGUAGES.has(lang) ? lang : "python") as CodeLanguage;
}

function Output({ title, text }: { title: string; text: string }) {
  return (
    <div className="flex flex-col gap-1">
      <p className="type-label-sm">{title}</p>
      <pre className="overflow-x-auto rounded-md bg-(--color-scrim-5) p-2 font-mono text-[0.8125rem] whitespace-pre-wrap">
        {text}
      </pre>
    </div>
  );
}

function RunView({ result }: { result: RunResult }) {
  const tests = Array.isArray(result.tests) ? result.tests : [];
  const artifacts = (Array.isArray(result.artifacts) ? result.artifacts : []).map((a) => ({
    a,
    shown: artifactSource(a),
  }));
  return (
    <div className="flex flex-col gap-2" data-component="CodeRunResult" aria-live="polite">
      {tests.length > 0 && (
        <ul className="flex flex-col gap-1">
          {tests.map((t, i) => (
            <li key={i} className="type-body-sm">
              <span aria-label={t.passed ? "passed" : "failed"}>{t.passed ? "✓" : "✗"}</span> {t.name}
              {t.message ? ` - ${t.message}` : ""}
            </li>
          ))}
        </ul>
      )}
      {result.stdout ? <Output title="Output" text={result.stdout} /> : null}
      {result.stderr ? <Output title="Errors" text={result.stderr} /> : null}
      {artifacts.map(({ a, shown }, i) =>
        shown?.kind === "image" ? (
          <img key={i} src={shown.src} alt={a.name ?? "Artifact"} className="max-w-full" />
        ) : shown?.kind === "audio" ? (
          <audio key={i} controls src={shown.src} aria-label={a.name ?? "Audio artifact"} />
        ) : null,
      )}
    </div>
  );
}

export function CodeWalkthrough({
  walk,
  onClose,
  onStep,
}: {
  walk: Walkthrough;
  onClose: () => void;
  onStep: (line: number | undefined) => void;
}) {
  const steps = walk.steps ?? [];
  const [at, setAt] = useState(0);
  const step = steps[at];
  const go = (i: number) => {
    setAt(i);
    onStep(steps[i]?.event === "return" ? undefined : steps[i]?.line);
  };
  if (!step) return null;
  const last = at === steps.length - 1;
  const variables = stepVariables(steps, at);
  return (
    <div
      className="flex flex-col gap-2 rounded-md border border-(--color-divider-subtle) p-3"
      data-component="CodeWalkthrough"
    >
      <div className="flex flex-wrap items-center gap-2">
        <p className="type-label-md">{stepTitle(step)}</p>
        <span className="type-body-sm text-(--color-text-secondary)">{functionLabel(step)}</span>
        <span className="type-body-sm ml-auto" aria-label={`Step ${at + 1} of ${steps.length}`}>
          {at + 1} / {steps.length}
        </span>
      </div>
      <progress className="w-full" max={steps.length} value={at + 1} aria-label="Walkthrough progress" />
      <div data-component="CodeWalkthroughVariables">
        {variables.length === 0 ? (
          <p className="type-body-sm text-(--color-text-secondary)">no variables yet</p>
        ) : (
          <ul className="flex flex-col gap-0.5 font-mono text-[0.8125rem]">
            {variables.map((v) => (
              <li key={v.name} data-changed={v.changed || undefined}>
                {v.name}
                {v.type ? <span className="text-(--color-text-secondary)"> ({v.type})</span> : null} ={" "}
                {v.changed && v.previous !== undefined ? `${v.previous} → ` : ""}
                {v.value}
                {v.isNew ? " (new)" : ""}
              </li>
            ))}
          </ul>
        )}
        {step.error ? <p className="type-body-sm text-(--color-red-600)">{step.error}</p> : null}
        {last && walk.truncated ? <p className="type-body-sm">more steps are not shown</p> : null}
      </div>
      {step.stdout ? <Output title={step.event === "return" ? "Output" : "Output so far"} text={step.stdout} /> : null}
      <div className="flex flex-wrap gap-2">
        <Button size="sm" variant="secondary" disabled={at === 0} onClick={() => go(at - 1)}>
          Back
        </Button>
        {last || step.event !== "line" ? (
          <Button size="sm" onClick={onClose}>
            Done
          </Button>
        ) : (
          <Button size="sm" onClick={() => go(at + 1)}>
            Next
          </Button>
        )}
        <Button size="sm" variant="ghost" onClick={() => go(steps.length - 1)}>
          See result
        </Button>
        <Button size="sm" variant="ghost" onClick={() => go(0)}>
          Start over
        </Button>
        <Button size="sm" variant="ghost" onClick={onClose} aria-label="Close walkthrough">
          Close
        </Button>
      </div>
    </div>
  );
}

/** A lesson's code: highlighted when read-only; editable blocks run in the sandbox and walk through. */
export function CodeBlockView({
  beat,
  block,
  calls,
  onPassed,
}: {
  beat: Beat;
  block: CodeBlock;
  calls: CodeCalls;
  onPassed?: () => void;
}) {
  const [code, setCode] = useState(block.source);
  const [result, setResult] = useState<RunResult | null>(null);
  const [walk, setWalk] = useState<Walkthrough | null>(null);
  const [walked, setWalked] = useState(false);
  const [line, setLine] = useState<number | undefined>(undefined);
  const [busy, setBusy] = useState<"run" | "walk" | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [touched, setTouched] = useState(false);
  const editable = block.editable === true;
  const python = (block.language ?? "python").toLowerCase() === "python";
  const fallback = <CodeSnippet code={code} language={block.language ?? "python"} />;

  const run = () => {
    setBusy("run");
    setError(null);
    calls.run(beat, code).then(
      (r) => {
        setBusy(null);
        setResult(r);
        setTouched(true);
        if (r.graded?.passed) onPassed?.();
      },
      () => {
        setBusy(null);
        setError("The sandbox hiccuped - run it again.");
      },
    );
  };
  const walkThrough = () => {
    setBusy("walk");
    setError(null);
    calls.walk(beat, code).then(
      (w) => {
        setBusy(null);
        setWalked(true);
        if (!w.steps?.length) {
          setError("This code stopped before the walkthrough could begin.");
          return;
        }
        setWalk(w);
        setLine(w.steps[0]!.event === "return" ? undefined : w.steps[0]!.line);
      },
      () => {
        setBusy(null);
        setError("The walkthrough could not start - try again.");
      },
    );
  };

  return (
    <div className="flex flex-col gap-2" data-component="CodeBlockView" data-no-annotate>
      {block.verified ? <Chip className="self-start" tone="success" label="verified" /> : null}
      {editable ? (
        <Suspense fallback={fallback}>
          <CodeEditor
            value={code}
            lang={editorLanguage(block.language)}
            compact={walk !== null}
            readOnly={walk !== null}
            highlight={walk ? line : undefined}
            label={walk ? "Code, walking through" : "Code editor, editable"}
            onChange={(next) => {
              if (next === code) return;
              setCode(next);
              setTouched(true);
              setResult(null);
              setWalk(null);
              setError(null);
            }}
          />
        </Suspense>
      ) : (
        fallback
      )}
      {editable && (
        <div className="flex flex-wrap gap-2">
          <Button size="sm" data-action="run" onClick={run} disabled={busy !== null}>
            {busy === "run" ? "Running…" : "Run"}
          </Button>
          {python && (
            <Button size="sm" variant="secondary" onClick={walkThrough} disabled={busy !== null}>
              {busy === "walk" ? "Preparing…" : walked ? "Walk again" : "Walk through"}
            </Button>
          )}
          <Button
            size="sm"
            variant="ghost"
            disabled={!touched && !result}
            onClick={() => {
              setCode(block.source);
              setResult(null);
              setWalk(null);
              setError(null);
              setTouched(false);
            }}
          >
            Reset
          </Button>
        </div>
      )}
      {walk && <CodeWalkthrough walk={walk} onClose={() => setWalk(null)} onStep={setLine} />}
      {!touched && !result && block.verified_output ? <Output title="Output" text={block.verified_output} /> : null}
      {result && <RunView result={result} />}
      {error && (
        <p role="alert" className="type-body-sm text-(--color-red-600)">
          {error}
        </p>
      )}
    </div>
  );
}
