// A long conversation in the product's own engine, as a person reads it: it opens at its newest
// message with the composer in view, a streamed reply keeps the end in view, Stop is there while
// it streams and stops it, and scrolling up loads the older messages without moving the message
// being read (WebKitGTK has no scroll anchoring of its own).
import assert from "node:assert/strict";
import { test } from "node:test";
import { installChatService } from "./chat-service.mjs";
import { startSession } from "./harness.mjs";

const TOKEN = ["e2e", "long", "5d20e1"].join("-");
const USER = {
  id: "u1",
  name: "Rhea Example",
  email: "rhea@example.com",
  has_app_access: true,
};

// Where the transcript is and what the window shows of it and of the composer.
function layout() {
  const scroller = document.querySelector(
    '[data-component="PellochTranscript"]',
  );
  const composer = document.querySelector(
    '[data-component="AssistantComposer"] textarea',
  );
  const rows = [
    ...document.querySelectorAll('[data-component="PellochMessage"]'),
  ];
  if (!scroller || !composer || rows.length === 0) return null;
  const last = rows.at(-1).getBoundingClientRect();
  const field = composer.getBoundingClientRect();
  return {
    rows: rows.length,
    pageScrolls:
      document.scrollingElement.scrollHeight > window.innerHeight + 1,
    fromBottom: Math.round(
      scroller.scrollHeight - scroller.scrollTop - scroller.clientHeight,
    ),
    lastInView:
      last.bottom <= scroller.getBoundingClientRect().bottom + 1 &&
      last.bottom > 0,
    composerInView: field.top >= 0 && field.bottom <= window.innerHeight,
    pending: document.querySelectorAll("[data-pending]").length,
  };
}

test("a long conversation opens at its end, follows a reply, stops it and pages back in place", async (t) => {
  const session = await startSession({ name: "long-chat" });
  t.after(() => session.stop());
  const service = installChatService(session.fake, { token: TOKEN, user: USER });
  for (let i = 1; i <= 50; i++) {
    service.addMessage("general", "user", `Question ${i}`);
    service.addMessage(
      "general",
      "assistant",
      `Answer ${i}: a **monad** chains steps.\n\n${"Each step hands its value on. ".repeat(12)}\n\n- one\n- two`,
    );
  }

  const page = await session.launchSignedIn(TOKEN);
  // The page's own measuring helpers, put in once (the page is one document from here on).
  const stopShown = () => {
    const stop = document.querySelector(
      '[data-affordance-id="pelloch.composer.stop"]',
    );
    if (!stop) return false;
    const box = stop.getBoundingClientRect();
    return box.width > 0 && box.top >= 0 && box.bottom <= window.innerHeight;
  };
  await page.waitFor(() => location.pathname === "/chat/general", {
    what: "the general conversation",
  });
  await page.evaluate(
    `(window.__longChatLayout = ${layout}, window.__longChatStop = ${stopShown}, true)`,
  );

  // The newest message and the composer are in view at open; the page itself does not scroll.
  const opened = await page.waitFor(
    () => {
      const l = window.__longChatLayout();
      return l &&
        l.rows >= 60 &&
        l.pending === 0 &&
        document.body.textContent.includes("Answer 50")
        ? l
        : null;
    },
    { what: "the conversation at its newest message" },
  );
  assert.equal(opened.pageScrolls, false);
  assert.ok(
    opened.fromBottom < 2,
    `the view opened ${opened.fromBottom} px above its end`,
  );
  assert.equal(opened.lastInView, true);
  assert.equal(opened.composerInView, true);

  // A streamed reply keeps the end in view, and Stop is there (and visible) all the while.
  await page.clickToFocus('[data-component="AssistantComposer"] textarea');
  await session.x11.type("Tell me more");
  await page.waitFor(
    () =>
      document.querySelector('[data-component="AssistantComposer"] textarea')
        ?.value === "Tell me more",
  );
  await session.x11.key("Return");
  const turn = await service.nextTurn();
  for (let i = 0; i < 8; i++) {
    turn.send({
      type: "text",
      content: `Part ${i} of the reply. ${"More words follow here. ".repeat(10)}\n\n`,
    });
    const now = await page.waitFor(
      (n) => {
        const reply = [
          ...document.querySelectorAll(
            '[data-component="PellochMessage"][data-role="assistant"]',
          ),
        ].at(-1);
        const l = window.__longChatLayout();
        return reply?.textContent.includes(`Part ${n} of`) && l.fromBottom < 2
          ? { l, stop: window.__longChatStop() }
          : null;
      },
      { args: [i], what: `part ${i} of the reply at the end of the view` },
    );
    assert.equal(now.stop, true, `Stop is not in view after part ${i}`);
  }
  await page.click('[data-affordance-id="pelloch.composer.stop"]');
  await page.waitFor(
    () =>
      !document.querySelector('[data-affordance-id="pelloch.composer.stop"]'),
    {
      what: "the reply to stop",
    },
  );
  assert.equal(
    session.fake.requests("POST", "/api/pelloch/conversations/general/stop")
      .length,
    1,
  );

  // Scrolling up to the top loads the older page; the message being read stays where it was.
  const before = await page.evaluate(() => {
    const scroller = document.querySelector(
      '[data-component="PellochTranscript"]',
    );
    scroller.scrollTop = 10;
    const lead = document.querySelector('[data-component="PellochMessage"]');
    return {
      id: lead.dataset.messageId,
      top:
        lead.getBoundingClientRect().top - scroller.getBoundingClientRect().top,
    };
  });
  const after = await page.waitFor(
    (id) => {
      const scroller = document.querySelector(
        '[data-component="PellochTranscript"]',
      );
      const first = document.querySelector(
        '[data-component="PellochMessage"] > div:first-child',
      );
      if (first?.textContent !== "Question 1") return null;
      if (document.querySelectorAll("[data-pending]").length > 0) return null;
      const lead = scroller.querySelector(`[data-message-id="${id}"]`);
      return {
        top:
          lead.getBoundingClientRect().top -
          scroller.getBoundingClientRect().top,
      };
    },
    { args: [before.id], what: "the older page, rendered" },
  );
  assert.ok(
    Math.abs(after.top - before.top) <= 3,
    `the message being read moved ${after.top - before.top} px when the older page came in`,
  );
  assert.ok(
    session.fake
      .requests("GET", "/api/conversations/general/messages")
      .some((r) => !!r.query.before),
  );
});
