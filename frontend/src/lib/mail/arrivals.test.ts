import { describe, expect, it } from "vitest";
import { MailArrivalChecker, type ArrivalDeps, type MailArrival } from "./arrivals";

const arrival = (id: string): MailArrival => ({ id, message: id, urgent: false, url: null });

/** A checker whose loads wait until the test answers them. */
function setup() {
  const loads: Array<(arrivals: MailArrival[]) => void> = [];
  const shown: string[] = [];
  const dismissed: string[] = [];
  let hidden = false;
  const deps: ArrivalDeps = {
    load: () => new Promise((resolve) => loads.push(resolve)),
    acknowledge: async () => undefined,
    show: (a) => (shown.push(a.id), `t-${a.id}`),
    dismiss: (id) => void dismissed.push(id),
    hidden: () => hidden,
  };
  const flush = () => new Promise((r) => setTimeout(r, 0));
  return { checker: new MailArrivalChecker(deps), loads, shown, dismissed, flush, hide: (h: boolean) => (hidden = h) };
}

describe("mail arrival checks", () => {
  it("runs one check at a time, and one more after a check asked for meanwhile", async () => {
    const { checker, loads, shown, flush } = setup();
    const first = checker.check();
    void checker.check();
    void checker.check();
    expect(loads).toHaveLength(1);
    loads[0]!([arrival("m1")]);
    await flush();
    expect(loads).toHaveLength(2);
    loads[1]!([arrival("m1"), arrival("m2")]);
    await first;
    expect(shown).toEqual(["m1", "m2"]);
    expect(loads).toHaveLength(2);
  });

  it("asks nothing while hidden, and stopping dismisses its toasts", async () => {
    const { checker, loads, dismissed, hide } = setup();
    hide(true);
    await checker.check();
    expect(loads).toHaveLength(0);
    hide(false);
    const done = checker.check();
    loads[0]!([arrival("m1")]);
    await done;
    checker.stop();
    expect(dismissed).toEqual(["t-m1"]);
    await checker.check();
    expect(loads).toHaveLength(1);
  });
});
