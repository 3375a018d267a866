// The cost explorer of the fake service (/api/admin/cost-explorer): model calls held with their
// time, dimensions and cost, summed per bucket (hour, day, week from Monday, month; UTC) and per
// key of the grouping dimension, with the filters' repeated keys applied and the given
// `projection` ({ usd_per_hour, from }) answered. `addCall` and `removeCalls` change what the next
// report reads. Units (GET …/units) are things the service counts, each with the calls it costs
// (`match`: dimension values) and the times it happened (`at`); a unit's cost per unit is its
// calls' cost over its count, per bucket too, against the period as long just before.
//
//   const costs = installCosts(on, { calls: [{ at, task, model, provider, cost_usd, input_tokens, output_tokens }],
//     units: [{ key: "reply", label: "Chat reply", noun: "replies", match: { task: "chat.reply" }, at: [iso, …] }] });
//
// `on` is the admin model's guarded route function.

const DAY = 86_400_000;

function bucketOf(at, granularity) {
  const d = new Date(at);
  if (granularity === "hour") d.setUTCMinutes(0, 0, 0);
  else {
    d.setUTCHours(0, 0, 0, 0);
    if (granularity === "week")
      d.setTime(d.getTime() - ((d.getUTCDay() + 6) % 7) * DAY);
    if (granularity === "month") d.setUTCDate(1);
  }
  return d.toISOString();
}

const DIMENSIONS = ["area", "task", "kind", "model", "provider", "user", "group"];

export function installCosts(on, { calls = [], projection = null, units = [] } = {}) {
  let made = 0;
  const withId = (c) => ({ input_tokens: 0, output_tokens: 0, id: `call-${++made}`, ...c });
  let held = calls.map(withId);
  // Single calls: those in [since, until) that pass the filters and are not excluded, newest
  // first; one call with its payloads; its prompt-cache check (`cache` on the call, else none).
  on("GET", "/api/admin/cost-explorer/calls", (req) => {
    const since = Date.parse(req.query.since ?? "");
    const until = Date.parse(req.query.until ?? "");
    if (!Number.isFinite(since) || !Number.isFinite(until))
      return { status: 422, json: { detail: "since and until are times" } };
    const filters = DIMENSIONS.map((d) => [d, req.params?.getAll(d) ?? []]).filter(([, v]) => v.length > 0);
    const excludeIn = req.query.exclude_dimension;
    const excluded = req.params?.getAll("exclude") ?? [];
    const list = held.filter((c) => {
      const t = Date.parse(c.at);
      if (t < since || t >= until) return false;
      if (filters.some(([d, values]) => !values.includes(String(c[d] ?? "")))) return false;
      return !(excludeIn && excluded.includes(String(c[excludeIn] ?? "")));
    });
    list.sort((a, b) => b.at.localeCompare(a.at));
    return {
      json: {
        calls: list.map(({ request, response, cache, ...c }) => ({ ...c, created_at: c.at })),
      },
    };
  });
  const oneCall = /^\/api\/admin\/cost-explorer\/calls\/([^/]+)(\/cache)?$/;
  on("GET", oneCall, (req) => {
    const [, id, cache] = oneCall.exec(req.path);
    const call = held.find((c) => c.id === decodeURIComponent(id));
    if (!call) return { status: 404, json: { detail: "No such call" } };
    if (cache) return { json: call.cache ?? { verdict: "none" } };
    const { cache: _cache, ...rest } = call;
    return { json: { call: { ...rest, created_at: call.at } } };
  });
  on("GET", "/api/admin/cost-explorer/units", (req) => {
    const { start, end, granularity = "day" } = req.query;
    if (!/^\d{4}-\d{2}-\d{2}$/.test(start ?? "") || !/^\d{4}-\d{2}-\d{2}$/.test(end ?? ""))
      return { status: 422, json: { detail: "start and end are days" } };
    const from = Date.parse(`${start}T00:00:00Z`);
    const to = Date.parse(`${end}T00:00:00Z`) + DAY;
    const before = from - (to - from);
    const matches = (unit, c) => Object.entries(unit.match ?? {}).every(([d, v]) => String(c[d] ?? "") === v);
    const perUnit = (unit, a, b) => {
      const count = (unit.at ?? []).filter((t) => Date.parse(t) >= a && Date.parse(t) < b).length;
      const cost = held
        .filter((c) => matches(unit, c) && Date.parse(c.at) >= a && Date.parse(c.at) < b)
        .reduce((n, c) => n + c.cost_usd, 0);
      return { count, cost, cost_per_unit: count > 0 ? cost / count : null };
    };
    return {
      json: {
        units: units.map((unit) => {
          const now = perUnit(unit, from, to);
          const buckets = [...new Set((unit.at ?? []).map((t) => bucketOf(t, granularity)))].sort();
          return {
            key: unit.key,
            label: unit.label,
            noun: unit.noun,
            count: now.count,
            cost_usd: now.cost,
            cost_per_unit: now.cost_per_unit,
            previous_cost_per_unit: perUnit(unit, before, from).cost_per_unit,
            series: buckets
              .filter((b) => Date.parse(b) >= from && Date.parse(b) < to)
              .map((b) => {
                const a = Date.parse(b);
                const next = new Date(a);
                if (granularity === "hour") next.setUTCHours(next.getUTCHours() + 1);
                else if (granularity === "day") next.setUTCDate(next.getUTCDate() + 1);
                else if (granularity === "week") next.setUTCDate(next.getUTCDate() + 7);
                else next.setUTCMonth(next.getUTCMonth() + 1);
                return { bucket: b, cost_per_unit: perUnit(unit, a, next.getTime()).cost_per_unit };
              }),
          };
        }),
      },
    };
  });
  on("GET", "/api/admin/cost-explorer", (req) => {
    const { start, end, granularity = "day", group_by: groupBy } = req.query;
    if (
      !/^\d{4}-\d{2}-\d{2}$/.test(start ?? "") ||
      !/^\d{4}-\d{2}-\d{2}$/.test(end ?? "")
    )
      return { status: 422, json: { detail: "start and end are days" } };
    if (
      granularity === "hour" &&
      Date.parse(end) - Date.parse(start) > 13 * DAY
    )
      return {
        status: 422,
        json: { detail: "Hourly buckets cover at most 14 days" },
      };
    const from = Date.parse(`${start}T00:00:00Z`);
    const to = Date.parse(`${end}T00:00:00Z`) + DAY;
    const sums = new Map();
    // One repeated key per filtered dimension: a call passes when it holds one of its values.
    const filters = DIMENSIONS.map((d) => [d, req.params?.getAll(d) ?? []]).filter(
      ([, values]) => values.length > 0,
    );
    for (const c of held) {
      const t = Date.parse(c.at);
      if (t < from || t >= to) continue;
      if (filters.some(([d, values]) => !values.includes(String(c[d] ?? "")))) continue;
      const bucket = bucketOf(c.at, granularity);
      const key = groupBy ? String(c[groupBy] ?? "") : "total";
      const id = `${bucket}\u0000${key}`;
      const row = sums.get(id) ?? {
        bucket,
        key,
        label: key,
        cost_usd: 0,
        calls: 0,
        input_tokens: 0,
        output_tokens: 0,
      };
      row.cost_usd += c.cost_usd;
      row.calls += 1;
      row.input_tokens += c.input_tokens;
      row.output_tokens += c.output_tokens;
      sums.set(id, row);
    }
    return {
      json: {
        rows: [...sums.values()].sort(
          (a, b) =>
            a.bucket.localeCompare(b.bucket) || a.key.localeCompare(b.key),
        ),
        granularity,
        projection,
        as_of: new Date().toISOString(),
      },
    };
  });
  return {
    addCall(c) {
      held.push(withId(c));
    },
    removeCalls(predicate) {
      const gone = held.filter(predicate);
      held = held.filter((c) => !predicate(c));
      return gone;
    },
  };
}
