/**
 * The handle: typed as the rules allow, checked with the service 400 ms after the last change,
 * and claimed (or changed) with a check first.
 */
import { useEffect, useRef, useState } from "react";
import { apiFetch } from "../../lib/core/api";
import { useSession } from "../../lib/session";
import {
  checkHandle,
  HANDLE_CHECK_MS,
  handleProblem,
  normaliseHandle,
  type HandleCheck as Check,
} from "../../lib/settings/handle";
import { Button } from "../../ui/Button";
import { TextInput } from "../../ui/fields/TextInput";
import SurfaceCard from "../../ui/small/SurfaceCard";

export function UsernameCard() {
  const session = useSession();
  const fromProfile = session.profile?.username;
  const saved = typeof fromProfile === "string" ? fromProfile : "";
  const [draft, setDraft] = useState(saved);
  const [check, setCheck] = useState<Check | null>(null);
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const latest = useRef(0);

  useEffect(() => setDraft(saved), [saved]);

  const problem = draft === saved ? null : handleProblem(draft);
  useEffect(() => {
    setCheck(null);
    if (draft === saved || handleProblem(draft)) return;
    const mine = ++latest.current;
    const timer = window.setTimeout(() => {
      void checkHandle(draft).then((found) => {
        if (mine === latest.current) setCheck(found);
      });
    }, HANDLE_CHECK_MS);
    return () => window.clearTimeout(timer);
  }, [draft, saved]);

  const save = async () => {
    if (draft === saved || handleProblem(draft) || saving) return;
    setSaving(true);
    setError(null);
    const found = await checkHandle(draft);
    setCheck(found);
    if (!found.available) {
      setSaving(false);
      return;
    }
    const answer = await apiFetch("/api/user-profile", {
      method: "PATCH",
      headers: { "Content-Type": "application/json" },
      body: JSON.stringify({ username: draft }),
    }).catch(() => null);
    setSaving(false);
    if (!answer?.ok) {
      setError("That username didn't save. Try again.");
      return;
    }
    await session.refresh();
  };

  let hint: string;
  if (problem) hint = problem;
  else if (check && check.handle === draft)
    hint = check.available ? `@${draft} is free.` : check.message || "That username is taken.";
  else hint = saved ? `@${saved}` : "Pick a name and people can find you.";

  return (
    <SurfaceCard title="Handle" collapsible defaultCollapsed minHeight={0}>
      <form
        className="flex flex-col gap-2"
        onSubmit={(e) => {
          e.preventDefault();
          void save();
        }}
      >
        <div className="flex gap-2">
          <TextInput
            aria-label="Handle"
            aria-describedby="handle-hint"
            value={draft}
            onChange={(e) => setDraft(normaliseHandle(e.target.value))}
            autoComplete="off"
            spellCheck={false}
          />
          <Button type="submit" disabled={draft === saved || !!problem || saving} loading={saving}>
            {saved ? "Change" : "Claim"}
          </Button>
        </div>
        <p id="handle-hint" role="status" className="type-body-xs text-(--color-text-secondary)">
          {hint}
        </p>
        {error && (
          <p role="alert" className="type-body-xs">
            {error}
          </p>
        )}
      </form>
    </SurfaceCard>
  );
}
