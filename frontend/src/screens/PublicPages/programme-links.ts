import { PROGRAMME_HOST } from "../../lib/public-pages/hosts";

/** The programme's home and alumni links: its own host's paths there, "/brevanto…" elsewhere. */
export function programmeLinks(host: string): { home: string; alumni: string } {
  return host === PROGRAMME_HOST ? { home: "/", alumni: "/alumni" } : { home: "/brevanto", alumni: "/brevanto/alumni" };
}
