import { useState, type ReactNode } from "react";
import { Link } from "react-router-dom";
import {
  cardsOf,
  coachDecision,
  coachLists,
  coachStore,
  lendCallLine,
  type CardList,
  type CoachListName,
} from "../../../lib/coach";
import { answerOffer, decideLendCall, pickBanner, retryBanner, undoOffer, undoRule } from "../../../lib/coach/client";

const NO_ITEMS: unknown[] = [];

function useList(communityId: string, list: CardList): readonly unknown[] {
  return (
    coachStore((s) => s.lists[`${communityId}:${list}`]?.items) ?? coachLists.get(communityId, list).items ?? NO_ITEMS
  );
}

function Card({ kind, children }: { kind: string; children: ReactNode }) {
  return (
    <div
      data-part="coach-card"
      data-kind={kind}
      className="type-body-xs flex flex-col gap-1 rounded-md border border-(--color-divider-subtle) px-2 py-1"
    >
      {children}
    </div>
  );
}

function Action({
  label,
  hint,
  children,
  onClick,
}: {
  label?: string;
  /** Said as the button's description (and its tooltip), its name staying the words shown. */
  hint?: string;
  children: ReactNode;
  onClick(): void;
}) {
  return (
    <button type="button" className="type-label-sm underline" aria-label={label} title={hint} onClick={onClick}>
      {children}
    </button>
  );
}

/**
 * What the coach made of one chat message: the rules it took, its offers, banner proposals, the
 * calls it wants to make with a member's lent app, and where it suggests lending one.
 */
export function CoachCards({
  communityId,
  messageId,
  coachName,
}: {
  communityId: string;
  messageId: string;
  coachName: string;
}) {
  const rules = cardsOf("rules", useList(communityId, "rules"), messageId);
  const offers = cardsOf("offers", useList(communityId, "offers"), messageId);
  const banners = cardsOf("banners", useList(communityId, "banners"), messageId);
  const calls = cardsOf("lend_calls", useList(communityId, "lend_calls"), messageId);
  const moments = cardsOf("lend_moments", useList(communityId, "lend_moments"), messageId);
  const [problem, setProblem] = useState<string | null>(null);
  if (rules.length + offers.length + banners.length + calls.length + moments.length === 0) return null;

  const decide = (list: CoachListName, call: () => Promise<unknown>) => {
    setProblem(null);
    void coachDecision(communityId, list, call).then(setProblem);
  };

  return (
    <div data-component="CoachCards" className="flex flex-col gap-1">
      {rules.map((r) => (
        <Card key={r.id} kind="rule">
          <p>
            <span className={r.undone ? "line-through" : undefined}>{r.words}</span>{" "}
            <span className="text-(--color-text-secondary)">· {r.said_by}</span>
          </p>
          {r.can_undo && !r.undone && (
            <div>
              <Action label={`Undo “${r.words}”`} onClick={() => decide("rules", () => undoRule(communityId, r.id))}>
                Undo
              </Action>
            </div>
          )}
        </Card>
      ))}
      {offers.map((o) => (
        <Card key={o.id} kind="offer">
          {o.text && <p>{o.text}</p>}
          {o.status === "open" ? (
            <div className="flex gap-3">
              <Action onClick={() => decide("offers", () => answerOffer(communityId, o.id, true))}>Yes</Action>
              <Action onClick={() => decide("offers", () => answerOffer(communityId, o.id, false))}>No thanks</Action>
            </div>
          ) : (
            <div className="flex flex-wrap items-center gap-3">
              {o.status === "made" && o.channel_id ? (
                <span>
                  Made{" "}
                  <Link
                    className="underline"
                    to={`/social/${encodeURIComponent(communityId)}?channel=${encodeURIComponent(o.channel_id)}`}
                  >
                    #{o.channel_name ?? o.channel_id}
                  </Link>
                </span>
              ) : (
                <span className="text-(--color-text-secondary)">
                  {o.status === "declined" ? "Not this time" : o.status}
                </span>
              )}
              <Action onClick={() => decide("offers", () => undoOffer(communityId, o.id))}>Undo</Action>
            </div>
          )}
        </Card>
      ))}
      {banners.map((b) => (
        <Card key={b.id} kind="banner">
          {b.status === "making" ? (
            <p role="status">{coachName} is making banner options…</p>
          ) : b.status === "failed" ? (
            <div className="flex items-center gap-3">
              <span>The banner didn’t come out.</span>
              <Action onClick={() => decide("banners", () => retryBanner(communityId, b.id))}>Try again</Action>
            </div>
          ) : b.status === "picked" ? (
            <p>Banner changed.</p>
          ) : (
            <div className="flex flex-wrap items-center gap-3">
              <span>Pick a banner:</span>
              {b.options.map((option) => (
                <Action
                  key={option.id}
                  onClick={() => decide("banners", () => pickBanner(communityId, b.id, option.id))}
                >
                  {option.label}
                </Action>
              ))}
            </div>
          )}
        </Card>
      ))}
      {calls.map((c) => (
        <Card key={c.id} kind="lend-call">
          {c.yours && c.status === "pending" ? (
            <>
              <p className="type-label-sm">
                {c.tool_name ?? c.app_name} · your {c.app_name}
              </p>
              {c.arguments.length > 0 && (
                <dl className="grid grid-cols-[max-content_1fr] gap-x-2 break-words whitespace-pre-wrap">
                  {c.arguments.map(([key, value]) => (
                    <div key={key} className="contents">
                      <dt className="text-(--color-text-secondary)">{key}</dt>
                      <dd className="min-w-0">{value}</dd>
                    </div>
                  ))}
                </dl>
              )}
              <div className="flex gap-3">
                <Action
                  label={`Run it with your ${c.app_name}`}
                  onClick={() => decide("lend_calls", () => decideLendCall(communityId, c.id, "approve"))}
                >
                  Run
                </Action>
                <Action
                  hint={`Don't use your ${c.app_name} for this`}
                  onClick={() => decide("lend_calls", () => decideLendCall(communityId, c.id, "decline"))}
                >
                  Not now
                </Action>
              </div>
            </>
          ) : (
            <p>
              {c.tool_name ?? c.app_name} · {lendCallLine(c)}
            </p>
          )}
        </Card>
      ))}
      {moments.map((m) => (
        <Card key={m.id} kind="lend-moment">
          <p>
            {coachName} could do this with {m.app_name}.{" "}
            <Link className="underline" to="/integrations">
              Lend {coachName} your {m.app_name}
            </Link>
          </p>
        </Card>
      ))}
      {problem && (
        <p role="alert" className="type-body-xs">
          {problem}
        </p>
      )}
    </div>
  );
}
