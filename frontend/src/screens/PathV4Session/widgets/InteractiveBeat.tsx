import { useState } from "react";
import { widgetOf } from "../../../lib/paths/lesson";
import type { Beat } from "../../../lib/paths/records";
import { Chip } from "../../../ui/Chip";
import { Markdown } from "../../../ui/markdown/Markdown";
import { CodeBlockView, type CodeCalls } from "./CodeBlockView";
import { CustomInteractive } from "./CustomInteractive";
import {
  DiagramWidget,
  DragClassify,
  EstimateCommit,
  OrderingWidget,
  ParamExplorer,
  PredictReveal,
  type Submit,
} from "./Widgets";

const str = (v: unknown) => (typeof v === "string" ? v : "");

/** An interactive beat: its introduction, then the widget of its kind. */
export function InteractiveBeat({ beat, submit }: { beat: Beat; submit: Submit }) {
  const widget = widgetOf(beat);
  const kind = str(widget?.kind);
  const config = (widget?.config ?? {}) as Record<string, unknown>;
  const intro = str(beat.payload?.intro_md);
  let body;
  switch (kind) {
    case "predict_reveal":
      body = <PredictReveal config={config} submit={submit} />;
      break;
    case "param_explorer":
      body = <ParamExplorer beat={beat} config={config} submit={submit} />;
      break;
    case "drag_classify":
      body = <DragClassify config={config} submit={submit} />;
      break;
    case "diagram":
      body = <DiagramWidget beat={beat} config={config} submit={submit} />;
      break;
    case "estimate_commit":
      body = <EstimateCommit config={config} submit={submit} />;
      break;
    case "ordering":
      body = <OrderingWidget beat={beat} config={config} submit={submit} />;
      break;
    case "custom":
      body = <CustomInteractive config={config as never} />;
      break;
    default:
      body = (
        <div className="rounded-lg border border-dashed border-(--color-divider-subtle) p-4">
          <p className="type-label-md">Interactive moment</p>
          <p className="type-body-sm">This widget ("{kind}") isn't supported yet.</p>
        </div>
      );
  }
  return (
    <div className="flex flex-col gap-3" data-widget-kind={kind} data-no-annotate>
      {intro && (
        <div data-annotate>
          <Markdown variant="article">{intro}</Markdown>
        </div>
      )}
      {body}
    </div>
  );
}

/** A coding task: instructions, what will be checked, and an editable block seeded with the starter. */
export function SandboxTask({ beat, calls }: { beat: Beat; calls: CodeCalls }) {
  const p = beat.payload ?? {};
  const [passed, setPassed] = useState(false);
  return (
    <section
      className="flex flex-col gap-3 rounded-lg border border-(--color-divider-subtle) p-4"
      data-component="SandboxTask"
    >
      <h3 className="type-label-md">Try it yourself</h3>
      <Markdown variant="article">{str(p.instructions_md)}</Markdown>
      {str(p.predict_prompt_md) && <Markdown variant="article">{str(p.predict_prompt_md)}</Markdown>}
      {str(p.visible_tests_md) && (
        <div>
          <p className="type-label-sm">What we'll check</p>
          <Markdown variant="article">{str(p.visible_tests_md)}</Markdown>
        </div>
      )}
      <CodeBlockView
        beat={beat}
        block={{ source: str(p.starter_code), language: str(p.language) || "python", editable: true }}
        calls={calls}
        onPassed={() => setPassed(true)}
      />
      {passed && <Chip className="self-start" tone="success" label="All tests passed" />}
    </section>
  );
}
