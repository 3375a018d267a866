/**
 * Mail arrivals in the main window: a check reads the new arrivals, toasts each one once in this
 * page's life, raises the mail revision so open mail views reload, and acknowledges what it read.
 * The checker is framework-free; the app wires it to the toasts, the event stream and the socket.
 */
import { apiJson } from "../core/api";
import { isRecord } from "../shared/json-record";
import { createStore } from "../stores/factory";

export interface MailArrival {
  id: string;
  message: string | null;
  urgent: boolean;
  url: string | null;
}

/** The revision of the user's mail: it rises whenever new mail arrived, and open mail views reload on it. */
export const useMailRevision = createStore<{ revision: number }>(() => ({ revision: 0 }));

export const ARRIVAL_SCOPE = "personal_mail:arrivals";
export const ARRIVAL_TOAST_MS = 15_000;

/** The arrivals of an answer; entries without a text id are left out. */
export function readArrivals(answer: unknown): MailArrival[] {
  const list = isRecord(answer) && Array.isArray(answer.arrivals) ? answer.arrivals : [];
  return list.filter(isRecord).flatMap((a) =>
    typeof a.id === "string" && a.id
      ? [
          {
            id: a.id,
            message: typeof a.message === "string" && a.message.trim() ? a.message : null,
            urgent: a.urgent === true,
            url: typeof a.url === "string" ? a.url : null,
          },
        ]
      : [],
  );
}

export async function loadArrivals(): Promise<MailArrival[]> {
  return readArrivals(await apiJson<unknown>("/api/personal-mail/arrivals"));
}

export async function acknowledgeArrivals(ids: string[]): Promise<void> {
  await apiJson("/api/personal-mail/arrivals/acknowledge", { method: "POST", json: { ids } });
}

/** What a toast of an arrival shows. */
export function arrivalToast(arrival: MailArrival): { title: string; action: string; duration: number } {
  return {
    title: arrival.message ?? "You have a new email",
    action: arrival.message ? "Open" : "Open email",
    duration: arrival.urgent ? 0 : ARRIVAL_TOAST_MS,
  };
}

export interface ArrivalDeps {
  load(): Promise<MailArrival[]>;
  acknowledge(ids: string[]): Promise<void>;
  /** Shows the arrival's toast and gives its id. */
  show(arrival: MailArrival): string;
  dismiss(toastId: string): void;
  hidden(): boolean;
}

export class MailArrivalChecker {
  private running = false;
  /** A check was asked for while one ran: it runs once more when that one ends. */
  private again = false;
  private readonly shown = new Set<string>();
  private readonly toasts = new Set<string>();
  private stopped = false;

  constructor(private readonly deps: ArrivalDeps) {}

  /**
   * One check; skipped while the document is hidden. Asked while another runs, it waits for that
   * one and then runs once, so an arrival announced meanwhile is not missed. Errors are ignored.
   */
  async check(): Promise<void> {
    if (this.stopped || this.deps.hidden()) return;
    if (this.running) {
      this.again = true;
      return;
    }
    this.running = true;
    try {
      const arrivals = await this.deps.load();
      if (this.stopped) return;
      let fresh = false;
      for (const arrival of arrivals) {
        if (this.shown.has(arrival.id)) continue;
        this.shown.add(arrival.id);
        this.toasts.add(this.deps.show(arrival));
        fresh = true;
      }
      if (fresh) useMailRevision.setState((s) => ({ revision: s.revision + 1 }));
      if (arrivals.length > 0) await this.deps.acknowledge(arrivals.map((a) => a.id));
    } catch {
      // The next check asks again.
    } finally {
      this.running = false;
    }
    if (this.again) {
      this.again = false;
      await this.check();
    }
  }

  /** A toast that went away by itself or by its action is no longer this checker's to dismiss. */
  forget(toastId: string): void {
    this.toasts.delete(toastId);
  }

  /** Leaving: no more checks, and the toasts it showed go. */
  stop(): void {
    this.stopped = true;
    for (const id of this.toasts) this.deps.dismiss(id);
    this.toasts.clear();
  }
}
