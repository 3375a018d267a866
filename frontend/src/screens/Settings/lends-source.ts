/**
 * What the "Apps you lend" card needs from the lends client: the list, sending a narrowing the
 * user chose in the client's edit dialog, and ending a lend. Each answers the new list. The card
 * draws the receipts; the narrowing rule and the calls stay with the client.
 */
import type { ReactNode } from "react";
import type { Lend } from "../../lib/settings/lend-receipt";

export interface LendsSource {
  list(): Promise<Lend[]>;
  /** Ends the lend in its group; the new list. */
  end(lend: Lend): Promise<Lend[]>;
  /**
   * The client's edit dialog for one lend: it narrows and sends, and hands back the new list
   * (or nothing when the user changed nothing or closed it).
   */
  editor(lend: Lend, done: (next: Lend[] | null) => void): ReactNode;
}
