// A lesson read in the product's own engine: the learner opens a written lesson, answers its check
// by typing through the X server, edits and runs its code block in the sandbox (the run's output
// shows under the block), steps on and finishes the lesson.
import assert from "node:assert/strict";
import { test } from "node:test";
import { installLearningPaths } from "../fake-service/learning-paths.mjs";
import { installLessons } from "../fake-service/lessons.mjs";
import { installMarginNotes } from "../fake-service/margin-notes.mjs";
import { installChatService } from "./chat-service.mjs";
import { startSession } from "./harness.mjs";

const TOKEN = ["e2e", "lesson", "7d10a3"].join("-");
const USER = {
  id: "u1",
  name: "Rhea Example",
  email: "rhea@example.com",
  has_app_access: true,
};

test("a lesson is read, its check answered and its code run in WebKitGTK, then finished", async (t) => {
  const session = await startSession({ name: "lesson-road" });
  t.after(() => session.stop());
  const chats = installChatService(session.fake, { token: TOKEN, user: USER });
  const paths = installLearningPaths(session.fake);
  const lessons = installLessons(session.fake, paths);
  installMarginNotes(session.fake);

  const id = paths.seed({
    goal_text: "how espresso extraction works",
    status: "active",
  });
  paths.outline(id, [{ title: "Grind" }]);
  const [, lesson] = paths.addLessons(id, [
    { title: "Preface", kind: "opening", status: "complete" },
    { title: "Burr sizes", batch_index: 1 },
  ]);
  chats.addConversation({
    id: `path-chat-${id}`,
    kind: "learning_path",
    title: "Path chat",
  });
  lessons.addBeats(
    id,
    lesson.id,
    [
      {
        id: "t1",
        type: "teach",
        payload: { markdown: "# Grind size\nFiner grounds extract faster." },
      },
      {
        id: "q1",
        type: "check",
        payload: { question_md: "Why?" },
        accept: ["surface"],
        feedback: "More surface for the water.",
      },
      {
        id: "t2",
        type: "example",
        payload: {
          markdown: "# Try it\nRun this.",
          code: {
            language: "python",
            source: 'print("nine bars")',
            editable: true,
          },
        },
      },
    ],
    { quiet: true },
  );
  lessons.finish(id, lesson.id);

  const page = await session.launchSignedIn(TOKEN);
  await page.waitFor(
    () =>
      !!document.querySelector('[data-component="AssistantComposer"] textarea'),
  );
  await page.evaluate(
    (path) => {
      history.pushState({}, "", path);
      dispatchEvent(new PopStateEvent("popstate"));
    },
    `/learn/v4/${encodeURIComponent(id)}/session/${encodeURIComponent(lesson.id)}`,
  );

  // The check, answered through the keyboard and the real pointer.
  const answer = '[data-beat-id="q1"] textarea';
  await page.waitFor((s) => !!document.querySelector(s), { args: [answer] });
  await page.clickToFocus(answer);
  await session.x11.type("more surface area");
  await page.waitFor(
    (s) => document.querySelector(s)?.value === "more surface area",
    { args: [answer] },
  );
  await page.click('[data-action="submit"]');
  await page.waitFor(
    () =>
      document.querySelector('[data-check-state="answeredCorrectly"]') !== null,
  );
  assert.deepEqual(
    lessons.get(lesson.id).answers.map((a) => a.answer),
    ["more surface area"],
  );

  // The code block, edited in its editor and run.
  await page.click('[data-action="continue"]');
  const editor = '[data-beat-id="t2"] .cm-content';
  await page.waitFor((s) => !!document.querySelector(s), { args: [editor] });
  await page.clickToFocus(editor);
  await session.x11.key("ctrl+End");
  await session.x11.key("Return");
  await session.x11.type('print("bloom")');
  await page.waitFor(
    (s) => document.querySelector(s)?.textContent?.includes('print("bloom")'),
    { args: [editor] },
  );
  await page.click('[data-action="run"]');
  const output = await page.waitFor(
    () =>
      document.querySelector('[data-component="CodeRunResult"] pre')
        ?.textContent ?? null,
  );
  assert.equal(output, "nine bars\nbloom\n");
  const [run] = session.fake.requests("POST", "/api/lp4/beats/t2/run");
  assert.match(
    JSON.parse(run.body).code,
    /^print\("nine bars"\)\n\s*print\("bloom"\)\s*$/,
  );

  await page.click('[data-action="finish"]');
  await page.waitFor(() =>
    document
      .querySelector('[data-component="LessonCompletionCard"]')
      ?.textContent?.includes("Lesson complete"),
  );
  assert.equal(
    paths.get(id).checkpoints.find((c) => c.id === lesson.id).status,
    "complete",
  );
});
