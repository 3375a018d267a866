import { useEffect, useState } from "react";
import { useNavigate, useParams } from "react-router-dom";
import { failureMessage, joinCodeOnce } from "../../lib/communities";
import { encodePathSegment } from "../../lib/core/api-path";
import { forgetHeldCode } from "../../lib/session/pending-join";
import { Button } from "../../ui/Button";
import { PellochLoading } from "../../ui/figure";

/**
 * `/join/:code` for a signed-in person: the held code is spent, the code is redeemed (once, however
 * often this mounts) and the group opens; a failure says so and offers the way home.
 */
export default function JoinInviteScreen() {
  const { code = "" } = useParams();
  const navigate = useNavigate();
  const [error, setError] = useState<string | null>(null);
  useEffect(() => {
    let alive = true;
    forgetHeldCode();
    setError(null);
    joinCodeOnce(code).then(
      (id) => alive && navigate(id ? `/social/${encodePathSegment(id)}` : "/", { replace: true }),
      (e: unknown) => alive && setError(failureMessage(e, "That link didn't work.")),
    );
    return () => {
      alive = false;
    };
  }, [code, navigate]);
  if (error === null)
    return (
      <div data-component="JoinInvite" data-state="joining" className="flex min-h-[60vh] items-center justify-center">
        <PellochLoading label="Joining" />
      </div>
    );
  return (
    <section
      data-component="JoinInvite"
      data-state="failed"
      className="mx-auto flex min-h-[60vh] max-w-md flex-col items-center justify-center gap-3 p-6 text-center"
    >
      <h1 className="type-heading-sm">This invite didn't open</h1>
      <p role="alert" className="type-body-sm text-(--color-text-secondary)">
        {error}
      </p>
      <Button onClick={() => navigate("/", { replace: true })}>Go home</Button>
    </section>
  );
}
