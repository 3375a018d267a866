// The issue-report endpoints for the fake service: reports sent with POST are kept as the service
// keeps them, and GET /api/issue-reports/mine lists the newest first, `limit` at most.
//
//   const reports = installIssueReports(fake, [{ title: "Old one" }]);
//   reports.failNext({ status: 422, json: { detail: "Too long" } });   // the next POST fails
//   ... reports.sent ... (the bodies received, oldest first)
//
// Routes are added with `fake.on`, so a test can still answer either of them its own way.

const isoAt = (n) => new Date(Date.UTC(2026, 11, 1, 9, 0, n)).toISOString();

export function installIssueReports(fake, seed = []) {
  const stored = [];
  const sent = [];
  let failure = null;
  const store = (fields) => {
    const report = {
      id: `r${stored.length + 1}`,
      kind: fields.kind ?? "bug",
      title: fields.title ?? "",
      body: fields.body ?? "",
      created_at: fields.created_at ?? isoAt(stored.length),
    };
    stored.push(report);
    return report;
  };
  for (const fields of seed) store(fields);

  fake.on("POST", "/api/issue-reports", (req) => {
    sent.push(req.json);
    if (failure) {
      const answer = failure;
      failure = null;
      return answer;
    }
    return { status: 201, json: store(req.json ?? {}) };
  });
  fake.on("GET", "/api/issue-reports/mine", (req) => {
    const limit = Math.max(0, Number(req.query.limit ?? 20) || 0);
    return { json: { reports: stored.slice().reverse().slice(0, limit) } };
  });
  return {
    sent,
    stored,
    failNext(answer) {
      failure = answer;
    },
  };
}
