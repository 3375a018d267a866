// The document reader in the product's own engine: a Markdown document with a margin note and
// one of Pelloch's annotations painted over its text, then a PDF whose original is drawn by
// pdf.js with the note painted on its text layer.
import assert from "node:assert/strict";
import { test } from "node:test";
import { installReading } from "../fake-service/reading.mjs";
import { startSession } from "./harness.mjs";

const TOKEN = ["e2e", "reader", "5c9e12"].join("-");
const USER = { id: "u1", name: "Rhea Example", email: "rhea@example.com", has_app_access: true };

test("the reader paints highlights over a Markdown text and a PDF's text layer", async (t) => {
  const session = await startSession({ name: "reader" });
  t.after(() => session.stop());
  const { fake } = session;
  fake.signIn({ token: TOKEN, user: USER });
  fake.eventStream("/api/events");
  fake.on("POST", "/api/notifications/activity", { status: 204 });
  fake.on("POST", "/api/notifications/seen", { status: 204 });
  fake.on("GET", "/api/communities/personal", { json: { id: "own", name: "Rhea's space" } });
  fake.on("GET", "/api/communities/own/channels", { json: { channels: [] } });
  fake.on("GET", "/api/communities", { json: [] });
  fake.on("GET", "/api/dms/conversations", { json: [] });
  fake.on("GET", "/api/pursuits/order", { json: { keys: [] } });
  fake.on("GET", "/api/pursuits", { json: [] });
  fake.on("GET", "/api/lp4/paths", { json: { paths: [] } });
  fake.on("GET", /^\/api\/conversations/, { json: [] });

  const reading = installReading(fake, { user: USER });
  reading.addDoc({
    id: "d1",
    title: "Tides",
    markdown: "# Tides\n\nThe moon pulls the sea twice a day. Sailors read the tide tables.",
  });
  reading.addMyNote("d1", { id: "n1", anchor: { exact: "pulls the sea" }, body: "Gravity" });
  reading.annotate("d1", [{ id: "a1", anchor: { exact: "tide tables" }, body_md: "Print them." }]);
  reading.addDoc({
    id: "p1",
    title: "Energy",
    source_format: "pdf",
    markdown: "Tidal energy is steady",
    pdf: [{ width: 612, height: 792, text: "Tidal energy is steady" }],
  });
  reading.addMyNote("p1", { id: "n2", anchor: { exact: "energy is steady" } });

  const page = await session.launchSignedIn(TOKEN);
  // The window opens at "/": the reader is reached by moving inside the application.
  const go = (path) =>
    page.evaluate((to) => {
      history.pushState({}, "", to);
      dispatchEvent(new PopStateEvent("popstate"));
      return location.pathname;
    }, path);

  await page.waitFor(() => !!document.querySelector('[data-component="ContentSheet"], [data-component="ChatScreen"]'), {
    timeoutMs: 20_000,
  });
  await go("/read/d1");
  const painted = await page.waitFor(
    () => {
      const marks = [...document.querySelectorAll('[data-part="reader-text"] mark.reader-mark')];
      if (marks.length < 2) return null;
      return {
        marks: marks.map((m) => [m.getAttribute("data-reader-id"), m.textContent]),
        tinted: marks.every((m) => getComputedStyle(m).backgroundColor !== "rgba(0, 0, 0, 0)"),
        titleDropped: !document.querySelector('[data-part="reader-text"] h1'),
      };
    },
    { timeoutMs: 20_000 },
  );
  assert.deepEqual(painted, {
    marks: [
      ["n1", "pulls the sea"],
      ["a1", "tide tables"],
    ],
    tinted: true,
    titleDropped: true,
  });

  await go("/read/p1");
  await page.waitFor(() => !!document.querySelector('[data-component="Reader"]'), { timeoutMs: 10_000 });
  // A narrow window opens a PDF on its reading view: the original is one switch away.
  await page.evaluate(() => {
    const original = [...document.querySelectorAll("button")].find((b) => b.textContent === "Original");
    if (original?.getAttribute("aria-pressed") === "false") original.click();
    return true;
  });
  const pdfMark = await page.waitFor(
    () => {
      const mark = document.querySelector('[data-component="PdfDocumentReader"] .textLayer mark.reader-mark');
      return mark ? [mark.getAttribute("data-reader-id"), getComputedStyle(mark).backgroundColor !== "rgba(0, 0, 0, 0)"] : null;
    },
    { timeoutMs: 30_000 },
  );
  assert.deepEqual(pdfMark, ["n2", true]);
});
