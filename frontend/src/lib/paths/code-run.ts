/**
 * The records of a lesson's code runs and walkthroughs, and what the page derives from them: which
 * artifacts may be shown (pictures and sound only, never a document) and which variables a step
 * changed.
 */

export interface RunTest {
  name?: string;
  passed?: boolean;
  message?: string;
}

export interface RunArtifact {
  name?: string;
  mime?: string;
  data_b64?: string;
}

export interface RunResult {
  tests?: RunTest[];
  stdout?: string;
  stderr?: string;
  artifacts?: RunArtifact[];
  graded?: { passed?: boolean };
}

export interface WalkVariable {
  name: string;
  value: string;
  type?: string;
}

export interface WalkStep {
  line: number;
  event: "line" | "return" | "exception" | string;
  function?: string;
  variables?: WalkVariable[];
  stdout?: string;
  error?: string | null;
}

export interface Walkthrough {
  steps?: WalkStep[];
  truncated?: boolean;
}

const BASE64 = /^[A-Za-z0-9+/=\s]+$/;

/**
 * A data URL to show the artifact by, or null. Only images and sound are shown: an artifact that
 * claims or carries any other type (a document could run script in the page) is left out.
 */
export function artifactSource(artifact: RunArtifact): { kind: "image" | "audio"; src: string } | null {
  const data = artifact.data_b64?.trim() ?? "";
  let src: string;
  if (data.startsWith("data:")) src = data;
  else if (artifact.mime && BASE64.test(data)) src = `data:${artifact.mime};base64,${data.replace(/\s+/g, "")}`;
  else return null;
  const type = /^data:([^;,]+)[;,]/.exec(src)?.[1]?.toLowerCase() ?? "";
  if (/^image\/(png|jpeg|gif|webp|svg\+xml)$/.test(type)) return { kind: "image", src };
  if (type.startsWith("audio/")) return { kind: "audio", src };
  return null;
}

export type VariableChange = WalkVariable & { changed: boolean; previous?: string; isNew?: boolean };

/** The step's variables, each marked when it changed since the previous step of the same function. */
export function stepVariables(steps: readonly WalkStep[], index: number): VariableChange[] {
  const step = steps[index];
  if (!step) return [];
  const before = index > 0 && steps[index - 1]!.function === step.function ? steps[index - 1]! : null;
  const previous = new Map((before?.variables ?? []).map((v) => [v.name, v.value]));
  return (step.variables ?? []).map((v) => {
    if (!before) return { ...v, changed: false };
    if (!previous.has(v.name)) return { ...v, changed: true, isNew: true };
    const old = previous.get(v.name);
    return old === v.value ? { ...v, changed: false } : { ...v, changed: true, previous: old };
  });
}

/** The header of a walkthrough step. */
export function stepTitle(step: WalkStep): string {
  if (step.event === "exception") return `Stopped at line ${step.line}`;
  if (step.event === "return") return "Finished";
  return `Line ${step.line}`;
}

export function functionLabel(step: WalkStep): string {
  return !step.function || step.function === "<module>" ? "top level" : `${step.function}()`;
}
