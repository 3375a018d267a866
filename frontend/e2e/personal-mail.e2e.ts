// Personal mail in the chat screen against the fake service's mail model: the mail intro and the
// address it creates, a draft opened from the address and sent, and a thread answered.
import type { Page } from "playwright-core";
import { beforeEach, describe, expect, it } from "vitest";
// @ts-expect-error plain JavaScript module of the fake service
import { installPersonalMail } from "../../tests/fake-service/personal-mail.mjs";
import { openChat, requestBodies, useChatSession } from "./chat-harness";
import { fake, useBrowserSuite } from "./harness";

useBrowserSuite();

const TOKEN = ["tok", "mail", "5c0e8a27f1"].join("_");
const session = useChatSession(TOKEN);
let page: Page;
beforeEach(() => {
  ({ page } = session);
});

const where = () => page.locator('[data-testid="where"]').textContent();
const review = () => page.locator('[data-component="EmailReview"]');
const MAILBOX = { email: "ada@mail.orrivale.example", display_name: "Ada Example" };

describe("mail mode", () => {
  it("the intro creates the user's address once", async () => {
    const mail = installPersonalMail(fake, { available: true, mailbox: null });
    await openChat(page, "/chat?new=1&mail=1");
    const intro = page.locator('[data-component="MailConversationIntro"]');
    await intro.getByText("Your email, with Pelloch").waitFor();
    await intro.getByRole("button", { name: "Create my email address" }).click();
    await intro.getByText(MAILBOX.email).waitFor();
    expect(fake.requests("POST", "/api/personal-mail/mailbox")).toHaveLength(1);
    expect(mail.state.mailbox.email).toBe(MAILBOX.email);
    await page.getByText("Catch me up").waitFor();
  });

  it("says when mail is not offered", async () => {
    installPersonalMail(fake, { available: false });
    await openChat(page, "/chat?new=1&mail=1");
    await page.locator('[data-component="MailConversationIntro"]').getByText("Email isn't available yet.").waitFor();
  });
});

describe("the review dialog", () => {
  it("opens a draft named by the address, strips it, edits it and sends it, then shows the thread", async () => {
    const mail = installPersonalMail(fake, { mailbox: MAILBOX });
    mail.putDraft({
      id: "d1",
      to: "bo@x.example",
      subject: "Friday",
      text: "See you <b>at 6</b>.",
      preview_html: "<p>See you at 6.</p><script>parent.document.title='pwned'</script>",
    });
    await openChat(page, "/chat?new=1&mail=1&draft=d1");
    await review().getByText("Review your email").waitFor();
    expect(await where()).toBe("/chat?new=1&mail=1");
    const frame = review().locator('[data-component="EmailPreviewFrame"]');
    expect(await frame.getAttribute("sandbox")).toBe("");
    expect(await review().innerText()).toContain("From Ada Example <ada@mail.orrivale.example>");

    await review().getByRole("button", { name: "Edit draft" }).click();
    await review().getByLabel("Message").fill("See you at 7.");
    await review().getByRole("button", { name: "Save and review" }).click();
    await review().getByText("Review your email").waitFor();
    expect(requestBodies("PUT", "/api/personal-mail/drafts/d1")).toEqual([
      { to: "bo@x.example", subject: "Friday", text: "See you at 7.", attachment_ids: [] },
    ]);
    await review().getByRole("button", { name: "Send email" }).click();
    await page.locator('[data-component="EmailThreadView"]').getByText("See you at 7.").waitFor();
    expect(await page.title()).not.toBe("pwned");

    await page.getByRole("button", { name: "Back to conversation" }).click();
    await review().waitFor({ state: "detached" });
  });

  it("a failed send says delivery is unconfirmed and offers to retry the same email", async () => {
    const mail = installPersonalMail(fake, { mailbox: MAILBOX });
    mail.putDraft({ id: "d1", to: "bo@x.example", subject: "Hi", text: "Plain <i>text</i>" });
    mail.failNextSend(502);
    await openChat(page, "/chat?new=1&mail=1&draft=d1");
    // Without a preview the text shows as text, never as markup.
    await review().getByText("Plain <i>text</i>").waitFor();
    await review().getByRole("button", { name: "Send email" }).click();
    await review().getByText("The mail server did not answer.").waitFor();
    await review()
      .getByText("Delivery hasn't been confirmed. Check the conversation, or retry this same email.")
      .waitFor();
    await review().getByRole("button", { name: "Retry this email" }).click();
    await page.locator('[data-component="EmailThreadView"]').waitFor();
    expect(fake.requests("POST", "/api/personal-mail/drafts/d1/send")).toHaveLength(2);
  });

  it("answers a thread: to the first recipient of the user's own message, with Re: added once", async () => {
    const mail = installPersonalMail(fake, { mailbox: MAILBOX });
    mail.putThread({
      id: "t1",
      subject: "RE: Plans",
      messages: [
        { message_id: "m1", from: "Bo <bo@x.example>", to: [MAILBOX.email], reply_to: [], text: "", preview: "" },
        {
          message_id: "m2",
          from: `Ada <${MAILBOX.email.toUpperCase()}>`,
          to: ["cy@x.example", "bo@x.example"],
          text: "Sure",
        },
      ],
    });
    await openChat(page, "/chat?new=1&mail=1&thread=t1");
    const thread = page.locator('[data-component="EmailThreadView"]');
    await thread.getByText("This email has no text content.").waitFor();
    expect(await where()).toBe("/chat?new=1&mail=1");
    await thread
      .locator('[data-message-id="m2"]')
      .getByRole("button", { name: /^Reply/ })
      .click();
    await review().getByLabel("To").waitFor();
    expect(await review().getByLabel("To").inputValue()).toBe("cy@x.example");
    expect(await review().getByLabel("Subject").inputValue()).toBe("RE: Plans");
    await review().getByLabel("Message").fill("Works for me.");
    await review().getByRole("button", { name: "Save and review" }).click();
    await review().getByText("Review your email").waitFor();
    expect(requestBodies("POST", "/api/personal-mail/drafts")).toEqual([
      { to: "cy@x.example", subject: "RE: Plans", text: "Works for me.", reply_to_message_id: "m2" },
    ]);
  });

  it("a draft that does not load says so and tries again", async () => {
    const mail = installPersonalMail(fake, { mailbox: MAILBOX });
    fake.once("GET", "/api/personal-mail/drafts/d1", { status: 500, json: { detail: "boom" } });
    mail.putDraft({ id: "d1", to: "bo@x.example", subject: "Hi", text: "Hello" });
    await openChat(page, "/chat?new=1&mail=1&draft=d1");
    await review().getByText("This draft couldn't load.").waitFor();
    await review().getByRole("button", { name: "Try again" }).click();
    await review().getByText("Review your email").waitFor();
  });

  it("lists a draft's attachments with their sizes, and a removed one is left out of the save", async () => {
    const mail = installPersonalMail(fake, { mailbox: MAILBOX });
    mail.putDraft({
      id: "d1",
      to: "bo@x.example",
      subject: "Slides",
      text: "Attached.",
      attachments: [
        { id: "f1", filename: "notes.txt", content_type: "text/plain", size: 900 },
        { id: "f2", filename: "slides.pdf", content_type: "application/pdf", size: 3_355_443 },
      ],
    });
    await openChat(page, "/chat?new=1&mail=1&draft=d1");
    const files = () => review().getByRole("list", { name: "Attachments" }).locator("li");
    await review().getByText("Review your email").waitFor();
    expect(await files().allInnerTexts()).toEqual(["notes.txt · 900 B", "slides.pdf · 3.2 MB"]);
    await review().getByRole("button", { name: "Edit draft" }).click();
    await review().getByRole("button", { name: "Remove notes.txt" }).click();
    await review().getByRole("button", { name: "Save and review" }).click();
    await review().getByText("Review your email").waitFor();
    expect(requestBodies("PUT", "/api/personal-mail/drafts/d1")).toEqual([
      { to: "bo@x.example", subject: "Slides", text: "Attached.", attachment_ids: ["f2"] },
    ]);
    expect(await files().allInnerTexts()).toEqual(["slides.pdf · 3.2 MB"]);
  });

  it("reads an open thread and the mail status again when mail arrives", async () => {
    const mail = installPersonalMail(fake, { mailbox: MAILBOX });
    mail.putThread({
      id: "t1",
      subject: "Plans",
      messages: [{ message_id: "m1", from: "Bo <bo@x.example>", to: [MAILBOX.email], text: "Friday?" }],
    });
    await openChat(page, "/chat?new=1&mail=1&thread=t1");
    const thread = page.locator('[data-component="EmailThreadView"]');
    await thread.getByText("Friday?").waitFor();
    const statusReads = () => fake.requests("GET", "/api/personal-mail").length;
    const before = statusReads();

    mail.threads.get("t1").messages.push({
      message_id: "m2",
      from: "Bo <bo@x.example>",
      to: [MAILBOX.email],
      text: "Or Saturday.",
    });
    await page.evaluate(() => (window as unknown as { __mailArrived: () => void }).__mailArrived());
    await thread.getByText("Or Saturday.").waitFor();
    await expect.poll(statusReads).toBeGreaterThan(before);
  });
});
