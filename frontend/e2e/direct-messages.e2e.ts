// The direct-message screens of the built app against the fake service's direct-message model:
// two members in two browser contexts, each signed in with their own token. What one sends over
// the socket the other sees live; unread counts, read receipts, typing, replies, reactions, files,
// blocks and reports go through the model, so a later read and the other side's socket agree.
import type { BrowserContext, Page } from "playwright-core";
import { afterEach, describe, expect, it } from "vitest";
// @ts-expect-error plain JavaScript module of the fake service
import { installDms } from "../../tests/fake-service/dms.mjs";
// @ts-expect-error plain JavaScript module of the fake service
import { installCommunities } from "../../tests/fake-service/communities.mjs";
// @ts-expect-error plain JavaScript module of the fake service
import { makePdf } from "../../tests/fake-service/pdf-fixture.mjs";
import { browser, fake, newContext, solidPngs, useBrowserSuite, waitFor, webFonts, withShell } from "./harness";
import { serveMembers } from "./members";

useBrowserSuite({ mayBlock: (url) => webFonts(url) || /posthog|orrivale\.com/.test(url) });

// Token-shaped strings assembled from fragments.
const tokenOf = (who: string) => ["sess", who, "7f3a90c1e2d4b5"].join("_");
const ana = { id: "u1", display_name: "Ana", username: "ana", name: "Ana", has_app_access: true };
const bo = { id: "u2", display_name: "Bo", username: "bo", name: "Bo", has_app_access: true };
const cy = { id: "u3", display_name: "Cy", username: "cy", name: "Cy", has_app_access: true };

interface Dms {
  socketSends: string;
  blocks: Set<string>;
  reports: Array<{ userId: string; messageId: string; reason: string; details: unknown }>;
  received: Array<{ userId: string; frame: { type: string } }>;
  conversation(a: string, b: string): { id: string };
  messages(
    id: string,
  ): Array<{ id: string; body: string; sender_id: string; reactions?: unknown[]; attachments: unknown[] }>;
  seed(id: string, sender: string, n: number): Array<{ id: string }>;
  store(id: string, sender: string, fields: { body: string }): { id: string };
  openSockets(userId: string): number;
  setReceipts(userId: string, enabled: boolean): void;
  push(userId: string, frame: Record<string, unknown>): void;
  emojis: Array<{ name: string; url: string }>;
  streamRanges: Array<string | null>;
}

interface Groups {
  create(owner: string, fields?: Record<string, unknown>): { id: string };
  join(id: string, user: string, role?: string): void;
  linkPreviews: Map<string, Record<string, unknown>>;
}

/** The groups model beside the direct messages (its routes win over the empty lists of `serve`). */
function groupsFor(dms: Dms, others: Array<typeof ana> = []): Groups {
  const accounts = [ana, bo, cy, ...others].map((user) => ({ token: tokenOf(user.username), user }));
  return installCommunities(fake, { accounts, push: dms.push }) as Groups;
}

/** A message with files, sent by `who` over HTTP as the composer sends one. */
async function sendFiles(who: typeof ana, conversationId: string, body: string, files: File[]) {
  const form = new FormData();
  form.set("body", body);
  form.set("client_message_id", crypto.randomUUID());
  for (const f of files) form.append("files", f);
  const answer = await fetch(`${fake.origin}/api/dms/conversations/${conversationId}/messages/media`, {
    method: "POST",
    headers: { Authorization: `Bearer ${tokenOf(who.username)}` },
    body: form,
  });
  expect(answer.status).toBe(200);
  return (await answer.json()) as { id: string; attachments: Array<{ id: string }> };
}

/** The model with three members, and the start-up reads of the app answered for whoever asks. */
function serve(others: Array<typeof ana> = []): Dms {
  const accounts = [ana, bo, cy, ...others].map((user) => ({ token: tokenOf(user.username), user }));
  serveMembers(accounts, { cookie: true });
  fake.on("GET", "/api/communities/personal", { json: { id: "own", name: "Space" } });
  fake.on("GET", "/api/communities", { json: [] });
  fake.on("GET", /^\/api\/communities\/[^/]+\/channels$/, { json: { channels: [], sections: [] } });
  return installDms(fake, { accounts }) as Dms;
}

const opened: BrowserContext[] = [];
afterEach(async () => {
  for (const c of opened.splice(0)) await c.close();
});

/** A page of the app signed in as `user`, in a context of its own. */
async function pageFor(user: typeof ana, width = 1280, options: { shell?: boolean } = {}) {
  const { context } = await newContext(browser);
  opened.push(context);
  const token = tokenOf(user.username);
  const shell = options.shell ? await withShell(context, { answers: { get_session_token: () => token } }) : null;
  await context.addInitScript((token) => {
    localStorage.setItem(`orrivale_session_token:${location.origin}`, token);
  }, token);
  const page = await context.newPage();
  await page.setViewportSize({ width, height: 800 });
  return { page, shell };
}

async function openAt(page: Page, path: string, dms: Dms, userId: string) {
  await page.goto(`${fake.origin}${path}`);
  await page.locator('[data-component="DirectMessagesScreen"]').waitFor();
  await waitFor(() => dms.openSockets(userId) >= 1, 10_000);
}

const thread = (page: Page) => page.locator('[data-component="DmTranscript"]');
const bodies = (page: Page) => thread(page).locator('[data-part="bubble"]').allInnerTexts();
const composer = (page: Page) => page.locator('[data-component="DmComposer"] textarea').first();

async function send(page: Page, text: string) {
  await composer(page).fill(text);
  await composer(page).press("Enter");
}

describe("two members exchange messages", () => {
  it("a message goes over the socket, shows live with an unread count on the other side, and is read back as Read", async () => {
    const dms = serve();
    const c = dms.conversation("u1", "u2");
    dms.store(c.id, "u2", { body: "Hi Ana" });
    const { page: anaPage } = await pageFor(ana);
    const { page: boPage } = await pageFor(bo);
    await openAt(anaPage, `/chat/dm/${c.id}`, dms, "u1");
    await openAt(boPage, "/chat?filter=people", dms, "u2");
    await expect.poll(() => bodies(anaPage)).toEqual(["Hi Ana"]);
    // On desktop the messages column is the list.
    const boRow = boPage.locator(`[data-component="DmRow"][data-dm-id="${c.id}"]`);
    await boRow.waitFor();
    expect(await boRow.locator('[data-part="unread"]').count()).toBe(0);

    // Typing shows on the other side while the draft changes.
    await boRow.click();
    await boPage.locator('[data-component="DmThread"]').waitFor();
    await composer(anaPage).fill("Hel");
    await expect.poll(() => boPage.locator('[data-part="typing"]').innerText()).toBe("Ana is typing…");
    await boPage.goBack();
    await boRow.waitFor();

    await send(anaPage, "Hello Bo");
    await expect.poll(() => bodies(anaPage)).toEqual(["Hi Ana", "Hello Bo"]);
    // Over the socket: no HTTP send, and the service holds it once.
    await waitFor(() => dms.messages(c.id).length === 2);
    expect(fake.requests("POST", `/api/dms/conversations/${c.id}/messages`)).toHaveLength(0);
    expect(dms.received.filter((r) => r.frame.type === "dm.message.send")).toHaveLength(1);
    await expect.poll(() => boRow.locator('[data-part="unread"]').innerText()).toBe("1");
    await expect.poll(() => boRow.innerText()).toContain("Hello Bo");
    await expect.poll(() => anaPage.locator('[data-part="receipt"]').innerText()).toBe("Delivered");

    // Bo opens it: the read mark goes out once, the count clears, and Ana sees "Read".
    await boRow.click();
    await expect.poll(() => bodies(boPage)).toEqual(["Hi Ana", "Hello Bo"]);
    await expect.poll(() => anaPage.locator('[data-part="receipt"]').innerText()).toBe("Read");
    const marksBy = (who: string) =>
      fake
        .requests("POST", `/api/dms/conversations/${c.id}/read`)
        .filter((m) => m.headers.authorization === `Bearer ${tokenOf(who)}`)
        .map((m) => JSON.parse(m.body).last_read_message_id);
    expect(marksBy("bo")).toEqual([dms.messages(c.id)[1]!.id]);

    // Bo answers while Ana looks: it arrives live and is marked read at once.
    await send(boPage, "Got it");
    await expect.poll(() => bodies(anaPage)).toEqual(["Hi Ana", "Hello Bo", "Got it"]);
    await waitFor(() => marksBy("ana").includes(dms.messages(c.id)[2]!.id));
  });

  it("with the peer's receipts off, a read message stays Delivered", async () => {
    const dms = serve();
    const c = dms.conversation("u1", "u2");
    dms.setReceipts("u2", false);
    const { page: anaPage } = await pageFor(ana);
    const { page: boPage } = await pageFor(bo);
    await openAt(anaPage, `/chat/dm/${c.id}`, dms, "u1");
    await openAt(boPage, `/chat/dm/${c.id}`, dms, "u2");
    await send(anaPage, "Are you there?");
    await expect.poll(() => bodies(boPage)).toEqual(["Are you there?"]);
    await waitFor(() => fake.requests("POST", `/api/dms/conversations/${c.id}/read`).length >= 1);
    await anaPage.reload();
    await anaPage.locator('[data-component="DmThread"]').waitFor();
    await expect.poll(() => anaPage.locator('[data-part="receipt"]').innerText()).toBe("Delivered");
  });

  it("a service notice over the socket becomes a desktop banner in the shell", async () => {
    const dms = serve();
    const c = dms.conversation("u1", "u2");
    const { page, shell } = await pageFor(ana, 1280, { shell: true });
    // The shell's window starts on the chat; the conversation opens from inside the app.
    await page.goto(`${fake.origin}/chat`);
    await page.locator('[data-component="ChatScreen"]').waitFor();
    await page.evaluate((path) => {
      history.pushState(null, "", path);
      dispatchEvent(new PopStateEvent("popstate"));
    }, `/chat/dm/${c.id}`);
    await page.locator('[data-component="DmThread"]').waitFor();
    await waitFor(() => dms.openSockets("u1") >= 1, 10_000);
    dms.push("u1", { type: "notice", notice: { title: "Bo", body: "Sent you a picture", path: `/chat/dm/${c.id}` } });
    await expect
      .poll(() => shell!.calls("show_desktop_notification").map((call) => call.args.body))
      .toEqual(["Sent you a picture"]);
  });
});

describe("a long thread", () => {
  it.each([
    ["on a phone", 360],
    ["on a desktop", 1280],
  ])("opens at its newest message and reads older pages from the top %s", async (_name, width) => {
    const dms = serve();
    const c = dms.conversation("u1", "u2");
    dms.seed(c.id, "u2", 100);
    const { page } = await pageFor(ana, width);
    await openAt(page, `/chat/dm/${c.id}`, dms, "u1");
    await expect.poll(() => thread(page).locator('[data-component="DmMessage"]').count()).toBe(50);
    const distance = () => thread(page).evaluate((el) => Math.round(el.scrollHeight - el.scrollTop - el.clientHeight));
    await expect.poll(distance).toBeLessThanOrEqual(1);
    expect(await thread(page).getByText("Message 100", { exact: true }).isVisible()).toBe(true);
    const fits = await page.evaluate(() => document.documentElement.scrollWidth <= window.innerWidth);
    expect(fits).toBe(true);

    await thread(page).evaluate((el) => el.scrollTo({ top: 0 }));
    await expect.poll(() => thread(page).locator('[data-component="DmMessage"]').count()).toBe(100);
    const older = fake
      .requests("GET", `/api/dms/conversations/${c.id}/messages`)
      .filter((r) => r.query.before_message_id);
    expect(older.map((r) => r.query.before_message_id)).toEqual([dms.messages(c.id)[50]!.id]);
    // Reading older messages keeps the one being read in place instead of jumping to the end.
    expect(await distance()).toBeGreaterThan(100);

    await send(page, "Caught up");
    await expect.poll(async () => (await bodies(page)).at(-1)).toBe("Caught up");
    await waitFor(() => dms.messages(c.id).at(-1)?.body === "Caught up");
  });
});

describe("the list of conversations", () => {
  it.each([
    // Narrow windows: the columns slide over the content, so the content is the list.
    ["at 360 px in the content", 360, "DmInboxRow"],
    // Desktop: the messages column beside the content is the list; the content does not repeat it.
    ["on desktop in the messages column", 1280, "DmRow"],
  ])("shows the first 50 and reads the next page by offset, %s", async (_name, width, row) => {
    const people = Array.from({ length: 54 }, (_, i) => ({
      id: `p${i}`,
      display_name: `Person ${i}`,
      username: `p${i}`,
      name: `Person ${i}`,
      has_app_access: true,
    }));
    const dms = serve(people);
    for (const person of people) dms.conversation("u1", person.id);
    const { page } = await pageFor(ana, width);
    await page.goto(`${fake.origin}/chat?filter=people`);
    const rows = page.locator(`[data-component="${row}"]`);
    await expect.poll(() => rows.count()).toBe(50);
    expect(await page.locator('[data-component="DmInboxRow"], [data-component="DmRow"]').count()).toBe(50);
    // The column's rows can come before the content's own screen has loaded.
    await expect.poll(() => page.locator('[data-component="DmNoConversation"]').count()).toBe(width > 1024 ? 1 : 0);
    await page.getByRole("button", { name: "Show more" }).click();
    await expect.poll(() => rows.count()).toBe(54);
    const pages = fake.requests("GET", "/api/dms/conversations").map((r) => r.query.offset);
    expect(pages).toEqual(["0", "50"]);
    expect(await page.getByRole("button", { name: "Show more" }).count()).toBe(0);
  });
});

describe("the rest of a conversation", () => {
  it("New message finds a person by handle, opens the conversation, and the other side hears of it", async () => {
    const dms = serve();
    const { page: anaPage } = await pageFor(ana);
    const { page: cyPage } = await pageFor(cy);
    await openAt(cyPage, "/chat?filter=people", dms, "u3");
    await anaPage.clock.install();
    await openAt(anaPage, "/chat?filter=people&compose=1", dms, "u1");
    const field = anaPage.getByRole("combobox", { name: "Search people or enter a @handle" });
    const asked = () => fake.requests("GET", "/api/dms/recipients").map((r) => r.query.q);
    // One letter asks nobody; two do, once typing has stopped for 200 ms.
    await field.fill("@c");
    await anaPage.clock.runFor(1_000);
    expect(await anaPage.getByRole("option").allInnerTexts()).toEqual(["Pelloch\n@pelloch", "Message @c"]);
    await field.fill("@cy");
    await anaPage.clock.runFor(150);
    expect(asked()).toEqual([]);
    await anaPage.clock.runFor(100);
    await expect.poll(() => anaPage.getByRole("option").allInnerTexts()).toEqual(["Cy\n@cy"]);
    expect(asked()).toEqual(["cy"]);
    await field.press("ArrowDown");
    await field.press("Enter");
    await anaPage.waitForURL(/\/chat\/dm\/c\d+$/);
    expect(new URL(anaPage.url()).searchParams.has("compose")).toBe(false);
    const id = anaPage.url().split("/").at(-1)!;
    await cyPage.locator(`[data-component="DmRow"][data-dm-id="${id}"]`).waitFor();
  });

  it("a reply quotes over HTTP, a thread reply goes over the socket, reactions and deletes reach the other side", async () => {
    const dms = serve();
    const c = dms.conversation("u1", "u2");
    const first = dms.store(c.id, "u2", { body: "What about Friday?" });
    const { page: anaPage } = await pageFor(ana);
    const { page: boPage } = await pageFor(bo);
    await openAt(anaPage, `/chat/dm/${c.id}`, dms, "u1");
    await openAt(boPage, `/chat/dm/${c.id}`, dms, "u2");
    const row = (page: Page, id: string) => page.locator(`[data-component="DmMessage"][data-message-id="${id}"]`);
    await row(anaPage, first.id).waitFor();

    await row(anaPage, first.id).getByRole("button", { name: "Reply" }).click();
    await send(anaPage, "Friday works");
    await waitFor(() => dms.messages(c.id).length === 2);
    expect(fake.requests("POST", `/api/dms/conversations/${c.id}/messages`)).toHaveLength(1);
    const quoted = dms.messages(c.id)[1]!;
    await expect
      .poll(() => row(boPage, quoted.id).locator('[data-part="quote"]').innerText())
      .toBe("What about Friday?");

    // A thread reply in the side thread, over the socket.
    await row(boPage, quoted.id).getByRole("button", { name: "Thread" }).click();
    const side = boPage.locator('[data-component="DmSideThread"]');
    await side.locator("textarea").fill("See you then");
    await side.locator("textarea").press("Enter");
    await expect.poll(() => row(anaPage, quoted.id).getByRole("button", { name: "1 reply" }).count()).toBe(1);
    expect(dms.received.filter((r) => r.frame.type === "dm.thread.reply.send")).toHaveLength(1);
    expect(fake.requests("POST", /\/replies$/)).toHaveLength(0);

    // A reaction shows on both sides.
    await row(boPage, first.id).getByRole("button", { name: "React" }).click();
    const option = boPage.locator('[data-component="ReactionPicker"] [role="option"]').first();
    const emoji = (await option.innerText()).trim();
    await option.click();
    await expect.poll(() => row(anaPage, first.id).locator('[data-part="reactions"]').innerText()).toBe(`${emoji} 1`);
    await waitFor(() => JSON.stringify(dms.messages(c.id)[0]!.reactions).includes('"u2"'));

    // Ana edits her reply: it changes at once and on the other side.
    await row(anaPage, quoted.id).getByRole("button", { name: "Edit" }).click();
    await row(anaPage, quoted.id).getByLabel("Edit message").fill("Friday is fine");
    await row(anaPage, quoted.id).getByLabel("Edit message").press("Enter");
    await expect
      .poll(() => thread(boPage).locator(`[data-message-id="${quoted.id}"] [data-part="bubble"]`).innerText())
      .toBe("Friday is fine(edited)");
    expect(dms.messages(c.id)[1]!.body).toBe("Friday is fine");

    // Ana deletes her reply after confirming; it goes on both sides.
    await row(anaPage, quoted.id).getByRole("button", { name: "Delete" }).click();
    await anaPage.getByRole("dialog", { name: "Delete message?" }).getByRole("button", { name: "Delete" }).click();
    await expect.poll(() => row(boPage, quoted.id).count()).toBe(0);
    await expect.poll(() => row(anaPage, quoted.id).count()).toBe(0);
  });

  it("a picture goes as multipart, never over the socket, and the other side gets it with its file", async () => {
    const dms = serve();
    const c = dms.conversation("u1", "u2");
    const { page: anaPage } = await pageFor(ana);
    const { page: boPage } = await pageFor(bo);
    await openAt(anaPage, `/chat/dm/${c.id}`, dms, "u1");
    await openAt(boPage, `/chat/dm/${c.id}`, dms, "u2");
    const [png] = await solidPngs(["#3366cc"]);
    await anaPage
      .locator('[data-component="DmComposer"] input[type="file"]')
      .setInputFiles({ name: "sky.png", mimeType: "image/png", buffer: Buffer.from(png!, "base64") });
    await composer(anaPage).fill("The sky");
    await composer(anaPage).press("Enter");
    await waitFor(() => dms.messages(c.id).length === 1, 10_000);
    const stored = dms.messages(c.id)[0]!;
    expect(stored.attachments).toMatchObject([{ filename: "sky.png", media_type: "image" }]);
    expect(fake.requests("POST", `/api/dms/conversations/${c.id}/messages/media`)).toHaveLength(1);
    expect(dms.received.filter((r) => r.frame.type === "dm.message.send")).toHaveLength(0);
    // The other side reads the picture with its token and shows it.
    const picture = boPage.locator(`[data-message-id="${stored.id}"] [data-part="attachments"] img`);
    await expect.poll(() => picture.evaluate((img: HTMLImageElement) => img.naturalWidth).catch(() => 0)).toBe(160);
    expect(await picture.getAttribute("alt")).toBe("sky.png");
    expect(
      fake.requests("GET", `/api/dms/attachments/${(stored.attachments[0] as { id: string }).id}/content`),
    ).toHaveLength(1);
  });

  it("blocking hides the composer behind the exact words; reporting sends the chosen reason", async () => {
    const dms = serve();
    const c = dms.conversation("u1", "u2");
    const rude = dms.store(c.id, "u2", { body: "Buy my stuff" });
    const { page } = await pageFor(ana);
    await openAt(page, `/chat/dm/${c.id}`, dms, "u1");
    const row = page.locator(`[data-message-id="${rude.id}"]`);
    await row.getByRole("button", { name: "Report" }).click();
    await page.getByRole("button", { name: "Spam or scam" }).click();
    await page.getByRole("dialog", { name: "Report sent" }).waitFor();
    expect(dms.reports).toEqual([{ userId: "u1", messageId: rude.id, reason: "Spam or scam", details: null }]);
    await page.getByRole("button", { name: "Done" }).click();

    await page.getByLabel("Conversation menu").click();
    await page.getByRole("button", { name: "Block Bo" }).click();
    await expect
      .poll(() => page.locator('[data-part="blocked"]').innerText())
      .toBe("You blocked Bo. Unblock them from the menu above to message them again.");
    expect(await page.locator('[data-component="DmComposer"]').count()).toBe(0);
    expect(dms.blocks.has("u1:u2")).toBe(true);
    // The direct messages' own emoji are read again when they change.
    const emojiReads = () => fake.requests("GET", "/api/dms/emojis").length;
    const before = emojiReads();
    expect(before).toBeGreaterThan(0);
    dms.push("u1", { type: "community.emojis.updated", community_id: "g1" });
    await waitFor(() => emojiReads() === before + 1);
    // The block holds after a reload: the list is read from the service.
    await page.reload();
    await page.locator('[data-part="blocked"]').waitFor();
  });
});

describe("what a message can hold", () => {
  it("a video plays in place from its signed address, read in ranges; a PDF opens in the file preview", async () => {
    const dms = serve();
    const c = dms.conversation("u1", "u2");
    const clip = new File([new Uint8Array(4096).fill(7)], "clip.webm", { type: "video/webm" });
    const pdf = new File([makePdf([{ width: 300, height: 200, text: "Steps" }])], "steps.pdf", {
      type: "application/pdf",
    });
    const sent = await sendFiles(bo, c.id, "Our dance", [clip, pdf]);
    const { page } = await pageFor(ana);
    await openAt(page, `/chat/dm/${c.id}`, dms, "u1");
    const message = page.locator(`[data-message-id="${sent.id}"]`);
    // Nothing is asked for a video until it is played.
    await message.getByRole("button", { name: /^Play clip\.webm/ }).waitFor();
    expect(fake.requests("GET", `/api/dms/attachments/${sent.attachments[0]!.id}/stream`)).toHaveLength(0);
    const ranged = page.waitForResponse((r) => r.url().includes("/api/dms/media/"));
    await message.getByRole("button", { name: /^Play clip\.webm/ }).press("Enter");
    const media = await ranged;
    expect(media.status()).toBe(206);
    expect(media.headers()["content-range"]).toMatch(/^bytes 0-\d+\/4096$/);
    expect(dms.streamRanges[0]).toMatch(/^bytes=0-/);
    expect(await message.locator('video[data-part="video"]').getAttribute("aria-label")).toBe("clip.webm");

    await message.getByRole("button", { name: /^steps\.pdf/ }).click();
    const preview = page.getByRole("dialog", { name: "steps.pdf" });
    await preview.waitFor();
    expect(await preview.getAttribute("data-kind")).toBe("pdf");
    await preview.locator("canvas").first().waitFor();
    expect(fake.requests("GET", `/api/dms/attachments/${sent.attachments[1]!.id}/content`)).toHaveLength(1);
  });

  it("the signed address of a video serves only its own file, and only the members may ask for one", async () => {
    const dms = serve();
    const c = dms.conversation("u1", "u2");
    const sent = await sendFiles(bo, c.id, "", [new File(["0123456789"], "a.mp4", { type: "video/mp4" })]);
    const ask = (who: typeof ana) =>
      fetch(`${fake.origin}/api/dms/attachments/${sent.attachments[0]!.id}/stream`, {
        headers: { Authorization: `Bearer ${tokenOf(who.username)}` },
      });
    expect((await ask(cy)).status).toBe(404);
    const { url } = (await (await ask(ana)).json()) as { url: string };
    const read = (range?: string, at = url) => fetch(at, { headers: range ? { Range: range } : {} });
    expect(await (await read("bytes=2-4")).text()).toBe("234");
    expect((await read("bytes=-3")).headers.get("content-range")).toBe("bytes 7-9/10");
    expect((await read("bytes=20-")).status).toBe(416);
    expect((await read()).status).toBe(200);
    expect((await read(undefined, url.replace(/sig=[^&]+/, "sig=forged"))).status).toBe(403);
  });

  it("a link gets its preview card in place of its text, custom emoji show as pictures, and an unknown link stays text", async () => {
    const dms = serve();
    const groups = groupsFor(dms);
    const [png] = await solidPngs(["#cc6633"], { width: 24, height: 24 });
    fake.on("GET", "/api/media/wave.png", {
      body: Buffer.from(png!, "base64"),
      headers: { "Content-Type": "image/png" },
    });
    dms.emojis = [{ name: "wave", url: "/api/media/wave.png" }];
    const article = "https://news.example.org/story";
    groups.linkPreviews.set(article, {
      url: article,
      title: "<b>Tango</b> in the park",
      description: "Sundays at noon",
      site_name: "News",
      image_url: `${fake.origin}/api/media/wave.png`,
    });
    const c = dms.conversation("u1", "u2");
    const { page: anaPage } = await pageFor(ana);
    const { page: boPage } = await pageFor(bo, 360);
    await openAt(anaPage, `/chat/dm/${c.id}`, dms, "u1");
    await openAt(boPage, `/chat/dm/${c.id}`, dms, "u2");
    await send(anaPage, `Look ${article}. :wave:`);
    await send(anaPage, "and `https://in.code.example/x` or https://unknown.example/x");
    await waitFor(() => dms.messages(c.id).length === 2);
    const [first, second] = dms.messages(c.id);

    const card = boPage.locator(`[data-message-id="${first!.id}"] [data-component="LinkPreviewCard"]`);
    await card.waitFor();
    expect(await card.getAttribute("href")).toBe(article);
    // The service's texts are text: the title's markup shows as written.
    expect(await card.innerText()).toContain("<b>Tango</b> in the park");
    expect(await card.locator("img").getAttribute("referrerpolicy")).toBe("no-referrer");
    // The card fits the phone's width.
    expect(await boPage.evaluate(() => document.documentElement.scrollWidth)).toBeLessThanOrEqual(360);
    const bubble = boPage.locator(`[data-message-id="${first!.id}"] [data-part="bubble"]`);
    const emoji = bubble.locator('[data-part="custom-emoji"]');
    await expect.poll(() => emoji.evaluate((img: HTMLImageElement) => img.naturalWidth).catch(() => 0)).toBe(24);
    expect(await emoji.getAttribute("alt")).toBe(":wave:");
    expect(await bubble.innerText()).not.toContain(article);
    expect(fake.requests("GET", "/api/link-previews").map((r) => r.query.url)).toContain(article);

    // The code span's link is never asked about; the unknown one is asked, fails, and stays as text.
    const other = boPage.locator(`[data-message-id="${second!.id}"] [data-part="bubble"]`);
    await waitFor(() =>
      fake.requests("GET", "/api/link-previews").some((r) => r.query.url === "https://unknown.example/x"),
    );
    expect(await other.innerText()).toContain("https://unknown.example/x");
    expect(await other.locator('[data-component="LinkPreviewCard"]').count()).toBe(0);
    expect(fake.requests("GET", "/api/link-previews").some((r) => String(r.query.url).includes("in.code"))).toBe(false);
  });
});

describe("starting a conversation", () => {
  it("New message offers the assistant and the members of the viewer's active groups, before any search", async () => {
    const dee = { id: "u4", display_name: "Dee", username: "dee", name: "Dee", has_app_access: true };
    const dms = serve([dee]);
    const groups = groupsFor(dms, [dee]);
    const tango = groups.create("u1", { name: "Tango" });
    groups.join(tango.id, "u2");
    const chess = groups.create("u3", { name: "Chess" });
    groups.join(chess.id, "u1");
    groups.join(chess.id, "u2");
    // A group Ana is only invited to: its members are not hers to list.
    const other = groups.create("u4", { name: "Other" });
    const { page } = await pageFor(ana);
    await openAt(page, "/chat?filter=people&compose=1", dms, "u1");
    const options = page.getByRole("option");
    await expect.poll(() => options.allInnerTexts()).toEqual(["Pelloch\n@pelloch", "Bo\n@bo", "Cy\n@cy"]);
    expect(fake.requests("GET", `/api/communities/${other.id}/members`)).toHaveLength(0);
    const field = page.getByRole("combobox", { name: "Search people or enter a @handle" });
    await field.fill("c");
    await expect.poll(() => options.allInnerTexts()).toEqual(["Pelloch\n@pelloch", "Cy\n@cy", "Message @c"]);

    // The assistant's entry starts a fresh chat with the assistant, by keyboard alone.
    await field.press("ArrowDown");
    await field.press("Enter");
    await page.waitForURL((url) => url.pathname === "/chat" && !url.searchParams.has("filter"));
    await page.locator('[data-component="DirectMessagesScreen"]').waitFor({ state: "detached" });
    expect(fake.requests("POST", "/api/dms/conversations")).toHaveLength(0);

    // A member opens the conversation with them.
    await page.goto(`${fake.origin}/chat?filter=people&compose=1`);
    await page.getByRole("option", { name: /^Bo/ }).click();
    await page.waitForURL(/\/chat\/dm\/c\d+$/);
    expect(fake.requests("POST", "/api/dms/conversations").map((r) => JSON.parse(r.body))).toEqual([
      { recipient_id: "u2" },
    ]);
  });

  it("a people match that connects brings its conversation into the list at once", async () => {
    const dms = serve();
    dms.conversation("u1", "u2");
    const { page } = await pageFor(ana);
    await openAt(page, "/chat?filter=people", dms, "u1");
    await page.locator('[data-component="DmRow"]').waitFor();
    // Made by the service when the match connected; no frame of its own told of it.
    const c = dms.conversation("u1", "u3");
    const reads = fake.requests("GET", "/api/dms/conversations").length;
    const answer = await fetch(`${fake.origin}/api/dms/conversations/${c.id}`, {
      headers: { Authorization: `Bearer ${tokenOf("ana")}` },
    });
    dms.push("u1", {
      type: "people.match.connected",
      match: { id: "m1", status: "connected", conversation: await answer.json() },
    });
    await page.locator(`[data-component="DmRow"][data-dm-id="${c.id}"]`).waitFor();
    expect(await page.locator(`[data-component="DmRow"][data-dm-id="${c.id}"]`).innerText()).toContain("Cy");
    expect(fake.requests("GET", "/api/dms/conversations")).toHaveLength(reads);
  });
});

describe("the groups' notification count", () => {
  it("is read as soon as the user is known, without waiting for the realtime socket", async () => {
    const dms = serve();
    groupsFor(dms);
    // No socket ever opens: only the start-up read can ask for the count.
    fake.on("POST", "/api/dms/realtime-token", { status: 503, json: { detail: "Down" } });
    const { page } = await pageFor(ana);
    await page.goto(`${fake.origin}/chat?filter=people`);
    await page.locator('[data-component="DirectMessagesScreen"]').waitFor();
    await waitFor(() => fake.requests("GET", "/api/communities/notifications/unread-count").length === 1);
    expect(dms.openSockets("u1")).toBe(0);
  });
});
