// A PDF attached to a message opens in the file preview of the product's own engine: pdf.js runs
// in a worker of its own started from the app's assets, the first page is painted to a canvas at the column's
// width with its text laid over it, and a far page is left unloaded.
import assert from "node:assert/strict";
import { test } from "node:test";
import { installConversations } from "../fake-service/conversations.mjs";
import { makePdf } from "../fake-service/pdf-fixture.mjs";
import { startSession } from "./harness.mjs";

const TOKEN = ["e2e", "pdf", "a41c07"].join("-");
const USER = {
  id: "u1",
  name: "Rhea Example",
  email: "rhea@example.com",
  has_app_access: true,
};
const COUNT = 30;

test("a PDF attachment previews page by page in the product's engine", async (t) => {
  const session = await startSession({ name: "pdf-preview" });
  t.after(() => session.stop());
  const { fake } = session;
  fake.signIn({ token: TOKEN, user: USER });
  fake.eventStream("/api/events");
  fake.on("POST", "/api/notifications/activity", { status: 204 });
  fake.on("POST", "/api/notifications/seen", { status: 204 });
  const service = installConversations(fake, { userId: USER.id });
  service.addConversation({ id: "general", kind: "general", title: "Pelloch" });
  const pdf = makePdf(
    Array.from({ length: COUNT }, (_, i) => ({
      width: 595,
      height: 842,
      text: `Page ${i + 1} of ${COUNT}`,
    })),
  );
  service.addMessage("general", "user", "Read this", {
    attachments: [
      {
        file_id: "f1",
        filename: "report.pdf",
        content_type: "application/pdf",
        size: pdf.length,
      },
    ],
  });
  fake.on("GET", "/api/files/f1/content", {
    headers: { "Content-Type": "application/pdf" },
    body: pdf,
  });
  fake.on("GET", "/api/communities/personal", {
    json: { id: "own", name: "Rhea's space" },
  });
  fake.on("GET", "/api/communities/own/channels", { json: { channels: [] } });
  fake.on("GET", "/api/communities", { json: [] });
  fake.on("GET", "/api/dms/conversations", { json: [] });
  fake.on("GET", "/api/pursuits/order", { json: { keys: [] } });
  fake.on("GET", "/api/pursuits", { json: [] });
  fake.on("GET", "/api/lp4/paths", { json: { paths: [] } });

  const page = await session.launchSignedIn(TOKEN);

  await page.waitFor(
    () =>
      location.pathname === "/chat/general" &&
      !!document.querySelector('[data-component="AttachmentChip"]'),
  );
  await page.click('[data-component="AttachmentChip"]');
  const first = await page.waitFor(
    () => {
      const reader = document.querySelector(
        '[data-component="FilePreview"] [data-component="PdfDocumentReader"]',
      );
      const one = reader?.querySelector(
        '[data-part="page"][data-page="1"][data-painted="true"]',
      );
      const text = one?.querySelector(".textLayer")?.textContent ?? "";
      if (!one || !text.includes("Page 1 of")) return null;
      const canvas = one.querySelector("canvas");
      const scale = canvas.width / 595;
      const [r, g, b] = canvas
        .getContext("2d")
        .getImageData(
          Math.round(86 * scale),
          Math.round(86 * scale),
          1,
          1,
        ).data;
      const last = reader.querySelector(`[data-part="page"]:last-child`);
      return {
        pages: reader.querySelectorAll('[data-part="page"]').length,
        text: text.trim(),
        widthMatches:
          Math.abs(canvas.width - one.clientWidth * window.devicePixelRatio) <=
          2,
        blue: r < 60 && g < 60 && b > 200,
        lastLoaded: last.getAttribute("data-loaded"),
        // pdf.js falls back to running its worker's code on this thread when no worker starts.
        onPageThread: typeof globalThis.pdfjsWorker !== "undefined",
      };
    },
    { timeoutMs: 20_000 },
  );
  assert.deepEqual(first, {
    pages: COUNT,
    text: `Page 1 of ${COUNT}`,
    widthMatches: true,
    blue: true,
    lastLoaded: "false",
    onPageThread: false,
  });
});
