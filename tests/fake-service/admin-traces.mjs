// The admin trace explorer and trace-sync health of the fake service (/api/admin/traces,
// /api/admin/trace-sync/health). Model calls are held as spans; conversations hold messages. The
// collector's transcript uploads (POST /api/integrations/desktop/traces, as the desktop collector
// sends them: identity members, harness, session_id, cwd, redacted_content, …) are kept per
// device and session: each becomes a "coding" conversation whose messages are the transcript's
// JSON lines, and counts in the trace-sync health. A device can be signed out (`revokeDevice`).
//
//   const traces = installTraces(on, fake, { spans: [...], conversations: [...], pageSize: 2 });
//   traces.addSpan({...}); traces.revokeDevice("installation-key");
//
// `on` is the admin model's guarded route function; the upload route is the collector's own and
// is registered with `fake.on` directly.

const clone = (value) => JSON.parse(JSON.stringify(value));
const HOUR = 3_600_000;

export function installTraces(
  on,
  fake,
  {
    spans = [],
    conversations = [],
    jobs = [],
    pageSize = 50,
    failures = [],
  } = {},
) {
  const held = spans.map((s, i) => ({
    id: `span-${i + 1}`,
    span_id: `s${i + 1}`,
    trace_id: `t${i + 1}`,
    pipeline: "chat",
    provider: "openai",
    model: "gpt-x",
    operation: "chat",
    status: "ok",
    input_tokens: 0,
    output_tokens: 0,
    cost_usd: 0,
    latency_ms: 0,
    created_at: new Date().toISOString(),
    user_id: null,
    request: null,
    response: null,
    metadata: {},
    ...s,
  }));
  const convs = conversations.map((c) => ({
    messages: [],
    kind: "general",
    title: "",
    user_id: null,
    ...c,
  }));
  const authorJobs = jobs.map(clone);
  const devices = new Map();
  const sessions = new Map();

  const since = (req) => Date.now() - Number(req.query.hours ?? 24) * HOUR;
  const matches = (s, q, withIds = true) =>
    Date.parse(s.created_at) >= since({ query: q }) &&
    ["pipeline", "provider", "model", "status"].every(
      (k) => !q[k] || s[k] === q[k],
    ) &&
    (!q.user_id || s.user_id === q.user_id) &&
    (!q.kind || s.metadata?.kind === q.kind) &&
    (!withIds ||
      !q.conversation_id ||
      s.metadata?.conversation_id === q.conversation_id) &&
    (!q.search ||
      JSON.stringify([s.request, s.response, s.model, s.pipeline])
        .toLowerCase()
        .includes(q.search.toLowerCase()));
  const spansOf = (scope, id) =>
    held.filter((s) =>
      scope === "conversation"
        ? s.metadata?.conversation_id === id
        : s.metadata?.[`${scope}_id`] === id,
    );
  const byTime = (a, b) => Date.parse(b.created_at) - Date.parse(a.created_at);

  // Spans by trace id are registered first: a later route wins, so the fixed paths below are not read as trace ids.
  const traceRoute = /^\/api\/admin\/traces\/([^/]+)$/;
  on("GET", traceRoute, (req) => {
    const id = decodeURIComponent(traceRoute.exec(req.path)[1]);
    if (["stats", "facets", "conversations", "spans"].includes(id))
      return { status: 404, json: { detail: "Not found" } };
    return { json: { spans: clone(held.filter((s) => s.trace_id === id)) } };
  });

  on("GET", "/api/admin/traces", (req) => ({
    json: {
      traces: clone(
        held
          .filter((s) => matches(s, req.query))
          .sort(byTime)
          .slice(0, Number(req.query.limit ?? 500)),
      ),
    },
  }));
  on("GET", "/api/admin/traces/stats", (req) => {
    const list = held.filter((s) => matches(s, req.query, false));
    return {
      json: {
        totals: {
          calls: list.length,
          errors: list.filter((s) => s.status === "error").length,
          input_tokens: list.reduce((n, s) => n + s.input_tokens, 0),
          output_tokens: list.reduce((n, s) => n + s.output_tokens, 0),
          cost_usd: list.reduce((n, s) => n + s.cost_usd, 0),
        },
      },
    };
  });
  on("GET", "/api/admin/traces/facets", (req) => {
    const list = held.filter((s) => Date.parse(s.created_at) >= since(req));
    const distinct = (f) => [...new Set(list.map(f).filter(Boolean))].sort();
    return {
      json: {
        users: distinct((s) => s.user_id).map((id) => ({
          user_id: id,
          name: id,
        })),
        kinds: [
          ...new Set([
            ...convs.map((c) => c.kind),
            ...distinct((s) => s.metadata?.kind),
          ]),
        ],
        pipelines: distinct((s) => s.pipeline),
        providers: distinct((s) => s.provider),
        models: distinct((s) => s.model),
      },
    };
  });
  on("GET", "/api/admin/traces/conversations", (req) => ({
    json: {
      conversations: convs
        .filter((c) => !req.query.kind || c.kind === req.query.kind)
        .filter((c) => !req.query.user_id || c.user_id === req.query.user_id)
        .filter(
          (c) =>
            !req.query.search ||
            JSON.stringify(c)
              .toLowerCase()
              .includes(req.query.search.toLowerCase()),
        )
        .map(({ messages, ...c }) => ({
          ...clone(c),
          message_count: messages.length,
        })),
    },
  }));
  const convRoute = /^\/api\/admin\/traces\/conversations\/([^/]+)$/;
  on("GET", convRoute, (req) => {
    const c = convs.find(
      (x) => x.id === decodeURIComponent(convRoute.exec(req.path)[1]),
    );
    if (!c) return { status: 404, json: { detail: "No such conversation" } };
    return {
      json: {
        messages: clone(c.messages),
        spans: clone(spansOf("conversation", c.id).slice(0, pageSize)),
      },
    };
  });
  const entityRoute =
    /^\/api\/admin\/traces\/entities\/(conversation|pursuit|path)\/([^/]+)$/;
  on("GET", entityRoute, (req) => {
    const [, type, raw] = entityRoute.exec(req.path);
    const id = decodeURIComponent(raw);
    const c = type === "conversation" ? convs.find((x) => x.id === id) : null;
    const list = spansOf(type, id);
    if (type === "conversation" && !c)
      return { status: 404, json: { detail: "No such conversation" } };
    return {
      json: {
        entity_type: type,
        entity_id: id,
        messages: clone(c?.messages ?? []),
        spans: clone(list.slice(0, pageSize)),
        next_span_offset: list.length > pageSize ? pageSize : undefined,
        author_jobs:
          type === "path"
            ? clone(authorJobs.filter((j) => j.path_id === id))
            : [],
      },
    };
  });
  on("GET", "/api/admin/traces/spans", (req) => {
    const list = spansOf(req.query.scope, req.query.entity_id);
    const offset = Number(req.query.offset ?? 0);
    const page = list.slice(offset, offset + pageSize);
    const next =
      offset + pageSize < list.length ? offset + pageSize : undefined;
    return {
      json: {
        spans: clone(page),
        ...(next !== undefined ? { next_span_offset: next } : {}),
      },
    };
  });
  const spanRoute = /^\/api\/admin\/traces\/spans\/([^/]+)$/;
  on("GET", spanRoute, (req) => {
    const s = held.find(
      (x) => x.id === decodeURIComponent(spanRoute.exec(req.path)[1]),
    );
    return s
      ? { json: { span: clone(s) } }
      : { status: 404, json: { detail: "No such call" } };
  });
  const jobRoute = /^\/api\/admin\/traces\/lp4-jobs\/([^/]+)\/(stop|resume)$/;
  on("POST", jobRoute, (req) => {
    const [, raw, action] = jobRoute.exec(req.path);
    const job = authorJobs.find((j) => j.id === decodeURIComponent(raw));
    if (!job) return { status: 404, json: { detail: "No such job" } };
    if (action === "stop") {
      if (
        job.authoring_status !== "authoring" ||
        req.json?.run_id !== job.authoring_run_id
      )
        return {
          status: 409,
          json: { detail: "That run is not the one authoring" },
        };
      job.authoring_status = "stopped";
    } else {
      if (job.authoring_status !== "stopped")
        return { status: 409, json: { detail: "Only a stopped job resumes" } };
      job.authoring_status = "interrupted";
    }
    job.updated_at = new Date().toISOString();
    return { json: { job: clone(job) } };
  });
  // The collector's uploads.
  fake.on("POST", "/api/integrations/desktop/traces", (req) => {
    const b = req.json ?? {};
    if (
      typeof b.installation_key !== "string" ||
      typeof b.session_id !== "string"
    )
      return {
        status: 422,
        json: { detail: "installation_key and session_id are required" },
      };
    const device = devices.get(b.installation_key) ?? {
      username: b.username ?? null,
      name: b.name || b.installation_key,
      platform: b.platform ?? null,
      revoked_at: null,
      uploads: [],
    };
    devices.set(b.installation_key, device);
    const key = `${b.installation_key}/${b.harness}/${b.session_id}`;
    const known = sessions.get(key);
    const base = b.sync_mode === "append" ? (known?.text ?? "") : "";
    const text = base + String(b.redacted_content ?? "");
    const now = new Date().toISOString();
    sessions.set(key, { text, device: b.installation_key, at: now });
    device.uploads.push(now);
    device.last_seen_at = now;
    const id = `coding-${b.harness}-${b.session_id}`;
    const messages = text
      .split("\n")
      .filter((line) => line.trim())
      .map((line, i) => {
        let value;
        try {
          value = JSON.parse(line);
        } catch {
          value = { content: line };
        }
        const m = value.message ?? value;
        const content =
          typeof m.content === "string"
            ? m.content
            : JSON.stringify(m.content ?? value);
        return {
          id: `${id}-${i}`,
          role: m.role ?? value.type ?? "event",
          content,
          created_at: value.timestamp ?? now,
        };
      });
    const existing = convs.find((c) => c.id === id);
    if (existing) existing.messages = messages;
    else
      convs.push({
        id,
        title: `${b.harness} session in ${b.cwd ?? "?"}`,
        kind: "coding",
        user_id: null,
        messages,
      });
    return {
      json: {
        stored: true,
        source_size: b.source_size,
        source_fingerprint: b.source_fingerprint,
      },
    };
  });

  on("GET", "/api/admin/trace-sync/health", () => {
    const day = Date.now() - 24 * HOUR;
    const list = [...devices.values()];
    const sessionsOf = (d) =>
      [...sessions.values()].filter((s) => devices.get(s.device) === d);
    const last = (times) => times.sort().at(-1) ?? null;
    return {
      json: {
        totals: {
          mirrored_sessions: sessions.size,
          mirrors_24h: list.reduce(
            (n, d) => n + d.uploads.filter((t) => Date.parse(t) > day).length,
            0,
          ),
          last_mirror_at: last(list.flatMap((d) => d.uploads)),
          index_pending: 0,
          oldest_index_pending_at: null,
          index_failed: 0,
          sync_failures: failures.reduce((n, f) => n + f.sessions, 0),
        },
        devices: list.map((d) => ({
          username: d.username,
          name: d.name,
          platform: d.platform,
          revoked_at: d.revoked_at,
          last_seen_at: d.last_seen_at ?? null,
          mirrored_sessions: sessionsOf(d).length,
          mirrors_24h: d.uploads.filter((t) => Date.parse(t) > day).length,
          last_mirror_at: last([...d.uploads]),
          index_pending: 0,
          index_failed: 0,
          sync_failures: 0,
        })),
        failure_reasons: clone(failures),
        index_errors: [],
      },
    };
  });

  return {
    addSpan(s) {
      held.push({
        id: `span-${held.length + 1}`,
        status: "ok",
        metadata: {},
        created_at: new Date().toISOString(),
        ...s,
      });
    },
    revokeDevice(installationKey) {
      const d = devices.get(installationKey);
      if (d) d.revoked_at = new Date().toISOString();
    },
    conversations: () => clone(convs),
  };
}
