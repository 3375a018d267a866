/**
 * The sign-up card's state machine: invite gate, invite redemption, sign-up, and the wait for
 * the confirmation mail, during which the card keeps trying to sign in (every 4,000 ms, for at
 * most 600,000 ms).
 */
import { useCallback, useEffect, useRef, useState } from "react";
import { signInWithEmail, signUpWithEmail } from "./email";
import { loadGateStatus, preflightAccessCode } from "./invite";
import type { UserSummary } from "./types";

export type SignupState = "idle" | "submitting" | "awaiting-confirm" | "confirmed";

export const CONFIRM_POLL_MS = 4_000;
export const CONFIRM_POLL_LIMIT_MS = 600_000;
const CONTINUE_AFTER_CONFIRM_MS = 900;
const ENTER_INVITE_TEXT = "Enter your invite code to create an account.";

export interface EmailSignup {
  state: SignupState;
  error: string | null;
  inviteRequired: boolean;
  redeemedCode: string | null;
  redeemInvite(code: string): Promise<boolean>;
  submit(name: string, email: string, password: string): Promise<void>;
  cancel(): void;
}

export function useEmailSignup(onAuthed: (user: UserSummary | undefined) => void): EmailSignup {
  const [state, setState] = useState<SignupState>("idle");
  const [error, setError] = useState<string | null>(null);
  const [gate, setGate] = useState<{ enabled: boolean } | null>(null);
  const [gateError, setGateError] = useState<string | null>(null);
  const [redeemedCode, setRedeemedCode] = useState<string | null>(null);
  const stateRef = useRef(state);
  stateRef.current = state;
  const poll = useRef<{ timer: ReturnType<typeof setInterval>; started: number } | null>(null);
  const onAuthedRef = useRef(onAuthed);
  onAuthedRef.current = onAuthed;

  const stopPolling = useCallback(() => {
    if (poll.current) clearInterval(poll.current.timer);
    poll.current = null;
  }, []);

  useEffect(() => {
    let alive = true;
    loadGateStatus().then(
      (status) => alive && setGate(status),
      () => alive && setGateError("Could not load access requirements. Check your connection and try again."),
    );
    return () => {
      alive = false;
      stopPolling();
    };
  }, [stopPolling]);

  const inviteRequired = gate === null || gate.enabled;

  const redeemInvite = useCallback(async (code: string) => {
    const trimmed = code.trim();
    if (!trimmed) {
      setError(ENTER_INVITE_TEXT);
      return false;
    }
    try {
      await preflightAccessCode(trimmed);
      setRedeemedCode(trimmed);
      setError(null);
      return true;
    } catch (failure) {
      setError(failure instanceof Error ? failure.message : String(failure));
      return false;
    }
  }, []);

  const startPolling = useCallback(
    (email: string, password: string, code: string | undefined) => {
      stopPolling();
      const started = Date.now();
      const timer = setInterval(async () => {
        if (Date.now() - started > CONFIRM_POLL_LIMIT_MS) {
          stopPolling();
          return;
        }
        if (stateRef.current !== "awaiting-confirm") return;
        const result = await signInWithEmail(email, password, code);
        if (poll.current?.timer !== timer) return;
        if (result.success) {
          stopPolling();
          setState("confirmed");
          setTimeout(() => onAuthedRef.current(result.user), CONTINUE_AFTER_CONFIRM_MS);
        } else if (result.inviteUsed) {
          stopPolling();
          setRedeemedCode(null);
          setError(result.error ?? null);
          setState("idle");
        }
      }, CONFIRM_POLL_MS);
      poll.current = { timer, started };
    },
    [stopPolling],
  );

  const submit = useCallback(
    async (name: string, email: string, password: string) => {
      const address = email.trim();
      if (!address || !password || stateRef.current === "submitting") return;
      if (inviteRequired && !redeemedCode) {
        setError(gateError ?? ENTER_INVITE_TEXT);
        return;
      }
      const code = redeemedCode ?? undefined;
      setError(null);
      setState("submitting");
      const result = await signUpWithEmail(address, password, name, code);
      if (result.success && result.user) {
        setState("idle");
        onAuthedRef.current(result.user);
        return;
      }
      if (result.success) {
        setState("awaiting-confirm");
        stateRef.current = "awaiting-confirm";
        startPolling(address, password, code);
        return;
      }
      if (result.inviteUsed) setRedeemedCode(null);
      setError(result.error || "That didn't work - try again.");
      setState("idle");
    },
    [gateError, inviteRequired, redeemedCode, startPolling],
  );

  const cancel = useCallback(() => {
    if (stateRef.current !== "awaiting-confirm") return;
    stopPolling();
    setState("idle");
  }, [stopPolling]);

  return { state, error, inviteRequired, redeemedCode, redeemInvite, submit, cancel };
}
