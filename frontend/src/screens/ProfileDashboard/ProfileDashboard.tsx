/**
 * The learning dashboard: what the learning profile holds about a user (`?user=`), or about the
 * admin themself without one. Figures first, then the profile's sections in a fixed order; a
 * profile with nothing in it says when analysis will start.
 */
import { useEffect, useState } from "react";
import { useNavigate, useSearchParams } from "react-router-dom";
import { domainStates, evidenceLines, STRENGTH_DOTS, strengthDots, TREE_STATES } from "../../lib/admin/profile";
import { loadSkillTree } from "../../lib/skills/client";
import type { Atlas } from "../../lib/skills/records";
import { serviceMessage } from "../../lib/admin/records";
import { apiJson, apiPath } from "../../lib/core/api";
import { isRecord } from "../../lib/shared/json-record";
import { Button } from "../../ui/Button";

type Json = Record<string, unknown>;

const SECTIONS: ReadonlyArray<{ field: string; kicker: string; title: string }> = [
  { field: "fields", kicker: "Learning fields", title: "Where mastery is building" },
  {
    field: "knowledge_gap_hypotheses",
    kicker: "Knowledge gaps",
    title: "Hypotheses about what is missing, and what closing them unlocks",
  },
  { field: "knowledge_gaps", kicker: "Knowledge gaps", title: "Topics with observed gaps" },
  { field: "interests", kicker: "Interests", title: "What keeps pulling attention" },
  { field: "forward_looking", kicker: "Forward looking", title: "Where the profile suggests going next" },
  { field: "general_notes", kicker: "Analyst notes", title: "The summary, and patterns noticed along the way" },
  { field: "learning_style", kicker: "Learning style", title: "How sessions land best" },
];

const clip = (text: string, n: number) => (text.length > n ? `${text.slice(0, n - 1)}…` : text);

/** One entry of a section as a line of text: its name or topic, then its strength or level. */
function entryText(v: unknown): string {
  if (typeof v === "string") return v;
  if (!isRecord(v)) return String(v);
  const name = [v.name, v.topic, v.title, v.field, v.hypothesis].find((x) => typeof x === "string") as
    string | undefined;
  const extra: string[] = [];
  if (typeof v.mastery === "number") extra.push(`${Math.round(v.mastery * 100)}%`);
  if (typeof v.level === "string") extra.push(v.level);
  if (typeof v.priority === "string") extra.push(`priority ${v.priority}`);
  if (typeof v.motivation === "string") extra.push(clip(v.motivation, 60));
  return [name ?? JSON.stringify(v), ...extra].join(" · ");
}

function entries(value: unknown): string[] {
  if (value == null || value === "") return [];
  if (Array.isArray(value)) return value.map(entryText);
  if (isRecord(value))
    return Object.entries(value).map(([k, v]) => (typeof v === "string" ? `${k}: ${v}` : `${k}: ${entryText(v)}`));
  return [String(value)];
}

const textOf = (v: unknown) => (typeof v === "string" ? v : typeof v === "number" ? String(v) : "");
const nameOf = (v: Json) => textOf(v.name) || textOf(v.topic) || textOf(v.title) || textOf(v.hypothesis);

function Dots({ value }: { value: unknown }) {
  const n = strengthDots(value);
  if (n === null) return null;
  return (
    <span data-part="strength" role="img" aria-label={`Strength ${n} of ${STRENGTH_DOTS}`} className="tracking-widest">
      {"●".repeat(n)}
      <span className="text-(--color-text-secondary)">{"○".repeat(STRENGTH_DOTS - n)}</span>
    </span>
  );
}

function Evidence({ lines }: { lines: string[] }) {
  return lines.length ? (
    <ul data-part="evidence" className="type-body-xs list-none pl-0 text-(--color-text-secondary)">
      {lines.map((l, i) => (
        <li key={i}>“{l}”</li>
      ))}
    </ul>
  ) : null;
}

/** An interest: strength dots, enthusiasm, type, motivation (60 characters) and three evidence lines. */
function Interest({ v }: { v: Json }) {
  const facts = [textOf(v.enthusiasm), textOf(v.type), clip(textOf(v.motivation), 60)].filter(Boolean);
  return (
    <li className="flex flex-col gap-0.5">
      <span className="flex flex-wrap items-center gap-2">
        <span className="font-medium">{nameOf(v) || "Interest"}</span>
        <Dots value={v.strength} />
      </span>
      {facts.length > 0 && <span>{facts.join(" · ")}</span>}
      <Evidence lines={evidenceLines(v.evidence, 3, 110)} />
    </li>
  );
}

/** A gap hypothesis: type, priority, confidence, evidence (3 lines of 110), what blocks, unlocks and where to start. */
function GapHypothesis({ v }: { v: Json }) {
  const confidence = typeof v.confidence === "number" ? `${Math.round(v.confidence * 100)}% confident` : "";
  const facts = [textOf(v.type), v.priority ? `priority ${textOf(v.priority)}` : "", confidence].filter(Boolean);
  const blocking = Array.isArray(v.blocking_topics) ? v.blocking_topics.map(textOf).filter(Boolean) : [];
  return (
    <li className="flex flex-col gap-0.5">
      <span className="font-medium">{nameOf(v) || "Gap"}</span>
      {facts.length > 0 && <span>{facts.join(" · ")}</span>}
      <Evidence lines={evidenceLines(v.evidence, 3, 110)} />
      {blocking.length > 0 && <span>Blocks {blocking.join(", ")}</span>}
      {textOf(v.unlocks) && <span>Unlocks {textOf(v.unlocks)}</span>}
      {textOf(v.starting_point) && <span>Start with {textOf(v.starting_point)}</span>}
    </li>
  );
}

/** One's own atlas, as the profile drew it: each domain's skills by state, the gaps that block, the frontier. */
function SkillTreeSection() {
  const [atlas, setAtlas] = useState<Atlas | null>(null);
  useEffect(() => {
    const abort = new AbortController();
    loadSkillTree(abort.signal).then(
      (a) => !abort.signal.aborted && setAtlas(a),
      () => undefined,
    );
    return () => abort.abort();
  }, []);
  const domains = atlas ? domainStates(atlas) : [];
  if (!atlas || domains.length === 0) return null;
  return (
    <section data-section="skill_tree" aria-label="Skill tree" className="flex flex-col gap-1">
      <p className="type-label-sm text-(--color-text-secondary)">Skill tree</p>
      <h2 className="type-heading-sm">The synthesized atlas drawn from this profile</h2>
      <ul className="type-body-sm list-disc pl-5">
        {domains.map((d) => (
          <li key={d.label}>
            {d.label}: {TREE_STATES.map((state) => `${d.counts[state]} ${state}`).join(" · ")}
          </li>
        ))}
      </ul>
      {atlas.gaps.length > 0 && (
        <p className="type-body-sm">Blocking gaps: {atlas.gaps.map((g) => g.name).join(", ")}</p>
      )}
      {atlas.suggestions.length > 0 && (
        <p className="type-body-sm">Frontier: {atlas.suggestions.map((g) => g.name).join(", ")}</p>
      )}
    </section>
  );
}

/** The skill tree comes after interests, before the forward-looking lists. */
const afterTree = (field: string) => ["forward_looking", "general_notes", "learning_style"].includes(field);

const RICH: Record<string, (props: { v: Json }) => React.ReactElement> = {
  interests: Interest,
  knowledge_gap_hypotheses: GapHypothesis,
};

function ProfileDashboard() {
  const [params] = useSearchParams();
  const navigate = useNavigate();
  const userId = params.get("user");
  const [answer, setAnswer] = useState<Json | null>(null);
  const [error, setError] = useState<string | null>(null);

  useEffect(() => {
    const abort = new AbortController();
    setAnswer(null);
    setError(null);
    const path = userId ? apiPath`/api/admin/users/${userId}/learning-profile` : "/api/profile";
    apiJson(path, { signal: abort.signal })
      .then((a) => setAnswer(isRecord(a) ? a : {}))
      .catch((e: unknown) => {
        if (!abort.signal.aborted) setError(serviceMessage(e, "The learning profile couldn't be loaded."));
      });
    return () => abort.abort();
  }, [userId]);

  const profile = answer && isRecord(answer.profile) ? answer.profile : null;
  const meta = profile && isRecord(profile.analysis_metadata) ? profile.analysis_metadata : {};
  const pending = typeof answer?.events_since_analysis === "number" ? answer.events_since_analysis : 0;
  const last =
    typeof answer?.last_analysis_at === "string" ? new Date(answer.last_analysis_at).toLocaleString() : "never";
  const sections = profile
    ? SECTIONS.filter((s) => !(s.field === "knowledge_gaps" && entries(profile.knowledge_gap_hypotheses).length))
        .map((s) => ({ ...s, items: entries(profile[s.field]) }))
        .filter((s) => s.items.length)
    : [];

  const renderSection = (s: (typeof sections)[number]) => (
    <section key={s.field} data-section={s.field} aria-label={s.kicker} className="flex flex-col gap-1">
      <p className="type-label-sm text-(--color-text-secondary)">{s.kicker}</p>
      <h2 className="type-heading-sm">{s.title}</h2>
      {RICH[s.field] && Array.isArray(profile?.[s.field]) ? (
        <ul className="type-body-sm flex flex-col gap-2">
          {(profile![s.field] as unknown[]).map((v, i) => {
            const Item = RICH[s.field]!;
            return isRecord(v) ? <Item key={i} v={v} /> : <li key={i}>{entryText(v)}</li>;
          })}
        </ul>
      ) : (
        <ul className="type-body-sm list-disc pl-5">
          {s.items.map((item, i) => (
            <li key={i}>{item}</li>
          ))}
        </ul>
      )}
    </section>
  );
  return (
    <section
      data-component="ProfileDashboard"
      data-screen="ProfileDashboardRoute"
      className="mx-auto flex w-full max-w-4xl flex-col gap-4 p-4 sm:p-6"
    >
      <div className="flex items-start justify-between gap-2">
        <div>
          <h1 className="type-heading-md">Learner profile</h1>
          <p className="type-body-sm text-(--color-text-secondary)">
            {userId ? `Viewing user ${userId}` : "What Orrivale has learned about your learning"}
          </p>
        </div>
        <Button size="sm" variant="ghost" onClick={() => navigate(-1)}>
          Close
        </Button>
      </div>
      {error && (
        <p role="alert" className="type-body-sm text-(--color-state-error-strong)">
          {error}
        </p>
      )}
      {!answer && !error && <p className="type-body-sm">Loading…</p>}
      {answer && (
        <dl data-part="figures" className="type-body-sm grid grid-cols-2 gap-2 sm:grid-cols-4">
          {(
            [
              ["Last analysis", last],
              ["Events analyzed", String(typeof meta.events_analyzed === "number" ? meta.events_analyzed : 0)],
              ["Events pending", String(pending)],
              ["Confidence", typeof meta.confidence === "number" ? `${Math.round(meta.confidence * 100)}%` : "–"],
            ] as const
          ).map(([k, v]) => (
            <div key={k} className="rounded border border-(--color-border-subtle) p-2">
              <dt className="type-label-sm">{k}</dt>
              <dd className="font-medium">{v}</dd>
            </div>
          ))}
        </dl>
      )}
      {answer && sections.length === 0 && (
        <div data-part="empty" className="type-body-sm">
          <p className="font-medium">No profile data yet</p>
          <p>
            {pending > 0
              ? `${pending} events captured. Analysis triggers at 25 events.`
              : "The learning profile is generated automatically from chats, lesson plans, and captures."}
          </p>
        </div>
      )}
      {sections.filter((s) => !afterTree(s.field)).map(renderSection)}
      {!userId && <SkillTreeSection />}
      {sections.filter((s) => afterTree(s.field)).map(renderSection)}
    </section>
  );
}

export default ProfileDashboard;
