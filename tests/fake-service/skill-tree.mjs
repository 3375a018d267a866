// The skill atlas endpoints for the fake service (/api/skill-tree): no atlas at first (404); a
// generate POST is counted and, when the test says so, answered by an atlas that a later GET
// reads, announced with "skill_tree:changed" on the user's event stream.
//
//   const atlas = installSkillTree(fake);
//   ... the page asks for generation ...
//   atlas.generateRequests;          // how many POSTs arrived
//   atlas.publish({ domains, skills, gaps: [], suggestions: [], intersectional: [] });

const clone = (value) => JSON.parse(JSON.stringify(value));

export function installSkillTree(fake, options = {}) {
  const events = options.events ?? fake.eventStream("/api/events");
  let atlas = options.atlas ?? null;
  const model = {
    generateRequests: 0,
    events,
    /** A new atlas is ready: later reads see it and the page hears about it. */
    publish(next) {
      atlas = next;
      events.push({ type: "skill_tree:changed" });
    },
    /** The atlas is built but the announcement is lost: only a later read finds it. */
    publishQuietly(next) {
      atlas = next;
    },
  };
  fake.on("GET", "/api/skill-tree", () => (atlas ? { json: clone(atlas) } : { status: 404, body: "No atlas yet" }));
  fake.on("POST", "/api/skill-tree/generate", () => {
    model.generateRequests += 1;
    events.push({ type: "skill_tree:generating" });
    return { json: { status: "started" } };
  });
  return model;
}
