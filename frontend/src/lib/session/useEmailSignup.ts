/**
 * The sign-up card's state machine: invite gate, invite redemption, sign-up, and the wait for
 * the confirmation mail, during which the card keeps trying to sign in (every 4,000 ms, one
 * attempt at a time, for at most 600,000 ms). Leaving the card stops the poll and the pending
 * hand-over, so nothing runs for a card that is gone.
 */
import { useCallback, useEffect, useRef, useState } from "react";
import { startPoll, type Poll } from "./confirmation-poll";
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
  const poll = useRef<Poll | null>(null);
  const handOver = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const onAuthedRef = useRef(onAuthed);
  onAuthedRef.current = onAuthed;

  const stopPolling = useCallback(() => {
    poll.current?.stop();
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
      clearTimeout(handOver.current);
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
      poll.current = startPoll(
        () => signInWithEmail(email, password, code),
        (result) => {
          if (result.success) {
            setState("confirmed");
            handOver.current = setTimeout(() => onAuthedRef.current(result.user), CONTINUE_AFTER_CONFIRM_MS);
            return "stop";
          }
          if (result.inviteUsed) {
            setRedeemedCode(null);
            setError(result.error ?? null);
            setState("idle");
            return "stop";
          }
          return "again";
        },
        { everyMs: CONFIRM_POLL_MS, limitMs: CONFIRM_POLL_LIMIT_MS },
      );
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
