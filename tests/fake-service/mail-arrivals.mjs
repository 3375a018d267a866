// Mail arrivals as a model: arrivals wait until acknowledged, so a check reads every arrival not
// yet acknowledged and a later check reads only what came after.
//
//   const mail = installMailArrivals(fake);
//   mail.arrive({ id: "m1", message: "Ana replied", url: "https://mail.example.test/m1" });
//   mail.acknowledged                                  // every id acknowledged, in order
//   mail.reads                                         // how many checks were answered
//   mail.ackFailures = 1                               // the next acknowledgement fails

export function installMailArrivals(fake) {
  const model = {
    waiting: [],
    acknowledged: [],
    reads: 0,
    /** Acknowledgements still to refuse with a 500 (the arrivals then stay waiting). */
    ackFailures: 0,
    arrive(arrival) {
      model.waiting.push({ message: null, urgent: false, url: null, ...arrival });
    },
  };
  fake.on("GET", "/api/personal-mail/arrivals", () => {
    model.reads += 1;
    return { status: 200, json: { arrivals: JSON.parse(JSON.stringify(model.waiting)) } };
  });
  fake.on("POST", "/api/personal-mail/arrivals/acknowledge", (req) => {
    if (model.ackFailures > 0) {
      model.ackFailures -= 1;
      return { status: 500, json: { detail: "failed on purpose" } };
    }
    const ids = Array.isArray(req.json?.ids) ? req.json.ids : [];
    model.acknowledged.push(...ids);
    model.waiting = model.waiting.filter((a) => !ids.includes(a.id));
    return { status: 204 };
  });
  return model;
}
