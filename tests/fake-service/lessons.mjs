// The lessons of the fake's learning paths: each checkpoint's beats, what the learner answered,
// the reading reports, and lesson revisions. It sits on the path model of learning-paths.mjs and
// answers the lesson calls in its place (open, close) or beside it (beats, runs, voice).
//
//   const paths = installLearningPaths(fake);
//   const lessons = installLessons(fake, paths);
//   lessons.addBeats(pathId, checkpointId, [
//     { type: "teach", payload: { markdown: "# Grind\n..." } },
//     { type: "check", payload: { question_md: "Why?" }, accept: ["surface"], feedback: "Yes." },
//     { type: "interactive", payload: { widget: { kind: "ordering", config } }, reveal: { answer_order } },
//   ]);                                               // "lp4:beat_ready" for each
//   lessons.finish(pathId, checkpointId);             // the service wrote the whole lesson
//   lessons.revise(pathId, checkpointId, { status: "ready", changes });  // "lp4:lesson_revision"
//
// A check is graded correct when the answer holds any of its `accept` words (case aside). A
// prediction is correct when it matches its `reveal` (option, order, placements, edges, or a value
// within 10 %). A run's output is the text of each `print("...")` in the code; a beat's `run`
// function answers its own way. Voice check-ins take the multipart upload and answer over the
// stream with "lp4:voice_graded".
import { formFiles } from "./multipart.mjs";

const clone = (value) => JSON.parse(JSON.stringify(value));
const segment = "([^/]+)";
const route = (tail) => new RegExp(`^/api/lp4${tail}$`);
const idFrom = (pattern, path, n = 1) =>
  decodeURIComponent(pattern.exec(path)[n]);
const notFound = { status: 404, json: { detail: "Not Found" } };
const stillWriting = new Set(["hook", "teach", "example", "research"]);

function sameSet(a, b) {
  const key = (e) => `${e.from}>${e.to}`;
  const left = new Set((a ?? []).map(key));
  const right = new Set((b ?? []).map(key));
  return left.size === right.size && [...left].every((k) => right.has(k));
}

function predictionCorrect(prediction, reveal) {
  if (!reveal) return false;
  if ("correct_option_id" in reveal)
    return prediction.option_id === reveal.correct_option_id;
  if ("answer_order" in reveal)
    return (
      JSON.stringify(prediction.order) === JSON.stringify(reveal.answer_order)
    );
  if ("answer_key" in reveal) {
    return Object.entries(reveal.answer_key).every(
      ([item, pile]) => prediction.placements?.[item] === pile,
    );
  }
  if ("edges" in reveal) return sameSet(prediction.edges, reveal.edges);
  if ("correct_value" in reveal) {
    return (
      Math.abs(Number(prediction.value) - reveal.correct_value) <=
      Math.abs(reveal.correct_value) * 0.1
    );
  }
  return reveal.correct === true;
}

function defaultRun(code) {
  const printed = [...code.matchAll(/print\((["'])(.*?)\1\)/g)].map(
    (m) => m[2],
  );
  return {
    tests: [],
    stdout: printed.length ? `${printed.join("\n")}\n` : "",
    stderr: "",
    artifacts: [],
  };
}

function defaultTrace(code) {
  const lines = code.split("\n");
  const steps = [];
  lines.forEach((text, i) => {
    if (!text.trim()) return;
    const assign = /^\s*([A-Za-z_]\w*)\s*=\s*(.+)$/.exec(text);
    const previous = steps.at(-1)?.variables ?? [];
    const variables = assign
      ? [
          ...previous.filter((v) => v.name !== assign[1]),
          { name: assign[1], value: assign[2].trim(), type: "int" },
        ]
      : previous;
    steps.push({
      line: i + 1,
      event: "line",
      function: "<module>",
      variables,
      stdout: "",
      error: null,
    });
  });
  if (steps.length) steps.push({ ...steps.at(-1), event: "return" });
  return { steps, truncated: false };
}

export function installLessons(fake, paths) {
  const lessons = new Map();
  const revisions = new Map();
  let beatsMade = 0;
  let revisionsMade = 0;
  let clock = 0;

  function lesson(checkpointId) {
    let held = lessons.get(checkpointId);
    if (!held) {
      held = {
        beats: [],
        rules: new Map(),
        resume: null,
        done: false,
        answers: [],
        voice: [],
      };
      lessons.set(checkpointId, held);
    }
    return held;
  }

  function findBeat(beatId) {
    for (const [checkpointId, held] of lessons) {
      const beat = held.beats.find((b) => b.id === beatId);
      if (beat) return { checkpointId, held, beat };
    }
    return null;
  }

  function pathOf(checkpointId) {
    return paths.find(checkpointId)?.entry.path.id ?? null;
  }

  function openAnswer(found, held) {
    const beats = clone(held.beats);
    const last = beats.at(-1);
    return {
      beats,
      waiting: beats.length
        ? !held.done && stillWriting.has(last.type)
        : !held.done,
      stream_done: held.done,
      resume_beat_id: held.resume ?? beats[0]?.id ?? null,
      preparing: found.checkpoint.reading_ready === false,
      preparation_failed: found.entry.path.preparation_status === "failed",
      preparation_notification_eligible:
        found.entry.path.preparation_notification_eligible,
      path: clone(found.entry.path),
      checkpoint: clone(found.checkpoint),
    };
  }

  const open = route(`/checkpoints/${segment}/open`);
  fake.on("POST", open, (req) => {
    const checkpointId = idFrom(open, req.path);
    const found = paths.find(checkpointId);
    if (!found) return notFound;
    if (!paths.opens(checkpointId))
      return { status: 423, json: { detail: "Locked" } };
    return { json: openAnswer(found, lesson(checkpointId)) };
  });

  const close = route(`/checkpoints/${segment}/close`);
  fake.on("POST", close, (req) => {
    const checkpointId = idFrom(close, req.path);
    const found = paths.find(checkpointId);
    if (!found) return notFound;
    const held = lesson(checkpointId);
    if (held.refuseClose)
      return { status: 409, json: { detail: held.refuseClose } };
    found.checkpoint.status = "complete";
    let recap = held.beats.find((b) => b.type === "recap");
    if (!recap) {
      recap = {
        id: `${checkpointId}-recap`,
        checkpoint_id: checkpointId,
        type: "recap",
        order_index: (held.beats.at(-1)?.order_index ?? 0) + 1,
        est_seconds: 10,
        payload: { lines: held.recap ?? ["Explain what this lesson covered."] },
      };
      held.beats.push(recap);
    }
    return { json: { recap: clone(recap), status: "complete" } };
  });

  const viewed = route(`/checkpoints/${segment}/viewed`);
  fake.on("POST", viewed, (req) => {
    const held = lesson(idFrom(viewed, req.path));
    if (typeof req.json?.beat_id === "string") held.resume = req.json.beat_id;
    return { status: 204 };
  });

  fake.on("POST", route(`/paths/${segment}/advance`), { status: 204 });

  const beatCall = (name) => route(`/beats/${segment}/${name}`);
  const check = beatCall("check");
  fake.on("POST", check, (req) => {
    const found = findBeat(idFrom(check, req.path));
    if (!found) return notFound;
    const rule = found.held.rules.get(found.beat.id) ?? {};
    const answer = String(req.json?.answer ?? "").toLowerCase();
    const isCorrect = (rule.accept ?? []).some((word) =>
      answer.includes(String(word).toLowerCase()),
    );
    found.held.answers.push({
      beat_id: found.beat.id,
      answer: req.json?.answer,
    });
    delete found.beat.payload.skipped;
    const feedback = isCorrect
      ? (rule.feedback ?? "That's it.")
      : (rule.hint ?? "Not quite - look again.");
    return { json: { graded: { is_correct: isCorrect, feedback } } };
  });

  const skip = beatCall("skip");
  fake.on("POST", skip, (req) => {
    const found = findBeat(idFrom(skip, req.path));
    if (!found) return notFound;
    found.beat.payload.skipped = true;
    return { json: { beat: clone(found.beat) } };
  });

  const predict = beatCall("predict");
  fake.on("POST", predict, (req) => {
    const found = findBeat(idFrom(predict, req.path));
    if (!found) return notFound;
    const rule = found.held.rules.get(found.beat.id) ?? {};
    const prediction = req.json?.prediction ?? {};
    found.held.answers.push({ beat_id: found.beat.id, prediction });
    return {
      json: {
        correct: predictionCorrect(prediction, rule.reveal),
        reveal: clone(rule.reveal ?? {}),
      },
    };
  });

  const run = beatCall("run");
  fake.on("POST", run, (req) => {
    const found = findBeat(idFrom(run, req.path));
    if (!found) return notFound;
    const rule = found.held.rules.get(found.beat.id) ?? {};
    const code = String(req.json?.code ?? "");
    return { json: rule.run ? rule.run(code) : defaultRun(code) };
  });

  const debug = beatCall("debug");
  fake.on("POST", debug, (req) => {
    const found = findBeat(idFrom(debug, req.path));
    if (!found) return notFound;
    return { json: defaultTrace(String(req.json?.code ?? "")) };
  });

  const voice = beatCall("voice");
  fake.on("POST", voice, (req) => {
    const found = findBeat(idFrom(voice, req.path));
    if (!found) return notFound;
    const [audio] = formFiles(req.form, "audio");
    if (!audio) return { status: 422, json: { detail: "audio is required" } };
    found.held.voice.push({
      beat_id: found.beat.id,
      filename: audio.filename,
      type: audio.type,
      bytes: audio.data.length,
    });
    const pathId = pathOf(found.checkpointId);
    setTimeout(() => {
      paths.push(pathId, {
        type: "lp4:voice_graded",
        checkpoint_id: found.checkpointId,
        beat_id: found.beat.id,
        transcript: `(${audio.data.length} bytes of ${audio.type || "audio"})`,
        graded: {
          accuracy: "partial",
          feedback: "You named the main idea.",
          missing_points: ["Why it matters"],
        },
      });
    }, 0);
    return { json: { status: "grading" } };
  });

  fake.on("POST", beatCall("widget-event"), { status: 204 });

  // Revisions of a lesson.
  const revision = route(`/checkpoints/${segment}/lesson-revision`);
  fake.on("GET", revision, (req) => ({
    json: {
      revision: clone(revisions.get(idFrom(revision, req.path)) ?? null),
    },
  }));
  const decision = route(
    `/checkpoints/${segment}/lesson-revisions/${segment}/decision`,
  );
  fake.on("POST", decision, (req) => {
    const checkpointId = idFrom(decision, req.path);
    const held = revisions.get(checkpointId);
    if (!held || held.id !== idFrom(decision, req.path, 2)) return notFound;
    if (held.refuse) return { status: 409, json: { detail: held.refuse } };
    const apply = req.json?.decision === "apply";
    if (apply) {
      const beats = lesson(checkpointId).beats;
      for (const change of held.changes) {
        const at = change.before
          ? beats.findIndex((b) => b.id === change.before.id)
          : -1;
        if (change.after && at >= 0) beats[at] = clone(change.after);
        else if (change.after) beats.push(clone(change.after));
        else if (at >= 0) beats.splice(at, 1);
      }
      beats.sort((a, b) => a.order_index - b.order_index);
    }
    held.status = apply ? "applied" : "dismissed";
    held.updated_at = new Date(
      Date.UTC(2026, 11, 2, 9, 0, clock++),
    ).toISOString();
    return { json: { revision: clone(held) } };
  });

  return {
    /** Adds beats to a lesson as the service writes them, each told to the path's streams. */
    addBeats(pathId, checkpointId, beats, { quiet = false } = {}) {
      const held = lesson(checkpointId);
      const added = beats.map((b) => {
        const beat = {
          id: b.id ?? `b${++beatsMade}`,
          checkpoint_id: checkpointId,
          type: b.type,
          order_index:
            b.order_index ?? (held.beats.at(-1)?.order_index ?? 0) + 1,
          est_seconds: b.est_seconds ?? 30,
          payload: clone(b.payload ?? {}),
        };
        held.beats.push(beat);
        held.rules.set(beat.id, {
          accept: b.accept,
          feedback: b.feedback,
          hint: b.hint,
          reveal: b.reveal,
          run: b.run,
        });
        if (!quiet)
          paths.push(pathId, {
            type: "lp4:beat_ready",
            checkpoint_id: checkpointId,
            beat: clone(beat),
          });
        return beat;
      });
      return added;
    },
    /** The service has written the whole lesson. */
    finish(pathId, checkpointId) {
      lesson(checkpointId).done = true;
      paths.push(pathId, {
        type: "lp4:lesson_ready",
        checkpoint_id: checkpointId,
      });
    },
    /** Closing the lesson answers 409 with this message (null: closes again). */
    refuseClose(checkpointId, message) {
      lesson(checkpointId).refuseClose = message;
    },
    /** A revision of the lesson the learner asked for, in any state; told to the streams. */
    revise(pathId, checkpointId, fields) {
      const held = revisions.get(checkpointId);
      const next = {
        id: fields.id ?? held?.id ?? `rev${++revisionsMade}`,
        checkpoint_id: checkpointId,
        status: fields.status ?? "preparing",
        updated_at: new Date(
          Date.UTC(2026, 11, 2, 9, 0, clock++),
        ).toISOString(),
        note: fields.note ?? null,
        request: fields.request ?? "",
        changes: clone(fields.changes ?? []),
        refuse: fields.refuse ?? null,
      };
      revisions.set(checkpointId, next);
      paths.push(pathId, {
        type: "lp4:lesson_revision",
        checkpoint_id: checkpointId,
        revision: clone(next),
      });
      return next;
    },
    /** The lesson as the service holds it: beats, answers, voice uploads, resume beat. */
    get(checkpointId) {
      return lesson(checkpointId);
    },
  };
}
