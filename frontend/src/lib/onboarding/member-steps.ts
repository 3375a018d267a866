// The two steps a member who joined through a group's invite takes instead of the intro: their
// name and handle on the profile, then a few links Pelloch fills the profile in from.
import { apiJson } from "../core/api";

const HANDLE = /^[A-Za-z0-9_]{3,30}$/;
const text = (value: unknown) => (typeof value === "string" ? value.trim() : "");

/** The name step's first values from the profile: its display name, else the Google or X name;
 * its username, else the X username when that would be a valid handle. */
export function memberIdentity(profile: Record<string, unknown> | null): { name: string; username: string } {
  const p = profile ?? {};
  const x = text(p.x_username).replace(/^@/, "");
  return {
    name: text(p.display_name) || text(p.google_name) || text(p.x_name),
    username: text(p.username) || (HANDLE.test(x) ? x : ""),
  };
}

export async function saveMemberIdentity(identity: { name: string; username: string }): Promise<void> {
  await apiJson("/api/user-profile", {
    method: "PATCH",
    json: { display_name: identity.name.trim(), username: identity.username.trim().replace(/^@/, "") },
  });
}

/** The member's links for the profile; a failure changes nothing for them. */
export async function sendMemberLinks(links: string[]): Promise<void> {
  await apiJson("/api/user-profile/member/links", { method: "POST", json: { links } }).catch(() => undefined);
}

/** The link fields after an edit: the filled ones in order, then always one empty field to type in. */
export function linkFields(values: readonly string[]): string[] {
  return [...values.filter((v) => v.trim() !== ""), ""];
}

export const filledLinks = (values: readonly string[]) => values.map((v) => v.trim()).filter(Boolean);
