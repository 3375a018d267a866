// "Find my people" for the fake service: the member's card (written from links and two answers,
// "seeding" until `ready()` says the service finished) and the matches proposed to them, each
// answered with say hi or not now.
//
//   const people = installPeople(fake);
//   people.ready({ headline: "..." }, [{ id: "m1", person: { id: "u2", display_name: "Grace" } }]);
//   ... people.cards (each posted body), people.responses ...

export function installPeople(fake, { card = null, matches = [] } = {}) {
  const model = {
    card,
    matches: [...matches],
    cards: [],
    responses: [],
    failNextCard: false,
  };
  const answer = () => ({ json: { card: model.card, matches: model.matches } });
  fake.on("GET", "/api/people/me", answer);
  fake.on("POST", "/api/people/me/card", (req) => {
    if (model.failNextCard) {
      model.failNextCard = false;
      return { status: 500, json: { detail: "Internal error" } };
    }
    model.cards.push(req.json);
    model.card = {
      status: "seeding",
      links: req.json?.links ?? [],
      answers: req.json,
    };
    return { status: 204 };
  });
  fake.on("POST", "/api/people/me/rematch", answer);
  fake.on("POST", /^\/api\/people\/matches\/([^/]+)\/respond$/, (req) => {
    const id = decodeURIComponent(req.path.split("/")[4]);
    const match = model.matches.find((m) => m.id === id);
    if (!match) return { status: 404, json: { detail: "No such match" } };
    model.responses.push({ id, action: req.json?.action });
    if (req.json?.action === "say_hi") {
      match.my_response = "accepted";
      if (match.their_response === "accepted") match.status = "connected";
    } else match.status = "declined";
    return { json: match };
  });
  return Object.assign(model, {
    ready(fields = {}, proposed = []) {
      model.card = { ...(model.card ?? {}), ...fields, status: "ready" };
      model.matches.push(
        ...proposed.map((m) => ({
          status: "proposed",
          created_at: new Date().toISOString(),
          ...m,
        })),
      );
    },
  });
}
