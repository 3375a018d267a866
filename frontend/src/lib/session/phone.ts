/** Sign-in with a code sent to a phone. */
import { apiFetch } from "../core/api";
import { adoptSession } from "./adopt";
import { formattedDetailOf } from "./service-errors";

export type PhoneStart =
  | { status: "code_sent"; maskedPhone: string | null; signup: boolean }
  | { status: "no_account"; inviteRequired: boolean }
  | { status: "error"; error: string };

export type PhoneVerify = { status: "signed_in"; created: boolean } | { status: "error"; error: string };

const SEND_FAILED = "Could not send a code just now. Try again.";

export async function startPhoneSignIn(phoneNumber: string, signup = false, inviteCode?: string): Promise<PhoneStart> {
  const code = inviteCode?.trim();
  try {
    const response = await apiFetch("/api/auth/phone/start", {
      method: "POST",
      json: code ? { phone_number: phoneNumber, signup, access_code: code } : { phone_number: phoneNumber, signup },
      redirectOn401: false,
    });
    if (!response.ok) return { status: "error", error: (await formattedDetailOf(response)) ?? SEND_FAILED };
    const answer = ((await response.json()) ?? {}) as {
      status?: string;
      invite_required?: boolean;
      masked_phone?: string;
      signup?: boolean;
    };
    if (answer.status === "no_account") return { status: "no_account", inviteRequired: !!answer.invite_required };
    return { status: "code_sent", maskedPhone: answer.masked_phone ?? null, signup: !!answer.signup };
  } catch {
    return { status: "error", error: SEND_FAILED };
  }
}

export async function verifyPhoneCode(phoneNumber: string, code: string, inviteCode?: string): Promise<PhoneVerify> {
  try {
    const response = await apiFetch("/api/auth/phone/verify", {
      method: "POST",
      json: { phone_number: phoneNumber, code, access_code: inviteCode?.trim() || undefined },
      redirectOn401: false,
    });
    if (!response.ok)
      return { status: "error", error: (await formattedDetailOf(response)) ?? "That code didn't work. Try again." };
    const answer = (await response.json()) as { id: string | number; session_token?: string; created?: boolean };
    await adoptSession(String(answer.id), answer.session_token);
    return { status: "signed_in", created: !!answer.created };
  } catch {
    return { status: "error", error: "Could not sign you in just now. Try again." };
  }
}
