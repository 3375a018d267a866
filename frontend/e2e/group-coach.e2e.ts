// The group chat of a group with its assistant, against the fake service's groups, channels and
// coach models: two members in two browser contexts over their one realtime socket each. What one
// types in the live composer the other sees as it is typed and sees cleared; "@pelloch" opens a
// private lane the other never sees; "@coach" goes to the coach, which is then on that message
// until it is cancelled.
import type { BrowserContext, Page } from "playwright-core";
import { afterEach, describe, expect, it } from "vitest";
import { browser, fake, newContext, useBrowserSuite, waitFor, webFonts } from "./harness";
import { COACH_ATTACHMENTS } from "../src/lib/coach/mentions";
import { ana, bo, CHAT, serveCoachGroup as serve, tokenOf, type World } from "./coach-world";

useBrowserSuite({ mayBlock: (url) => webFonts(url) || /posthog|orrivale\.com/.test(url) });

const opened: BrowserContext[] = [];
afterEach(async () => {
  for (const c of opened.splice(0)) await c.close();
});

async function open(world: World, user: typeof ana, width = 1280): Promise<Page> {
  const { context } = await newContext(browser);
  opened.push(context);
  await context.addInitScript((token) => {
    localStorage.setItem(`orrivale_session_token:${location.origin}`, token);
  }, tokenOf(user.username));
  const page = await context.newPage();
  await page.setViewportSize({ width, height: 800 });
  page.setDefaultTimeout(8_000);
  await page.goto(`${fake.origin}/social/${world.group}`);
  await page.locator('[data-component="LiveComposer"]').waitFor();
  await waitFor(() => world.dms.openSockets(user.id) >= 1, 5_000);
  return page;
}

const field = (page: Page) => page.getByRole("textbox", { name: "Message Tango" });
const liveLines = (page: Page) => page.locator('[data-part="live-line"]');

describe("the live group composer", () => {
  it("shows a member's line to the other as it is typed, and clears it when it is taken back", async () => {
    const world = serve();
    const anaPage = await open(world, ana);
    const boPage = await open(world, bo);

    await field(anaPage).click();
    await expect.poll(() => boPage.locator('[data-part="people"]').innerText()).toContain("Ana in the composer");
    await field(anaPage).pressSequentially("are we on for eight?");
    await expect.poll(() => liveLines(boPage).allInnerTexts()).toEqual(["Ana: are we on for eight?"]);
    expect(await liveLines(anaPage).count()).toBe(0);

    await field(anaPage).fill("");
    await expect.poll(() => liveLines(boPage).count()).toBe(0);

    // Enter says it to the composer: it lands in the trail on both sides, not in the chat.
    await field(anaPage).fill("on my way");
    await field(anaPage).press("Enter");
    await expect.poll(() => boPage.locator('[data-part="trail"]').allInnerTexts()).toEqual(["Ana: on my way"]);
    expect(world.channels.messages(world.group, CHAT)).toHaveLength(0);

    // Ctrl+Enter posts to the chat; the other member gets the message.
    await field(anaPage).fill("Posted for all");
    await field(anaPage).press("Control+Enter");
    await expect
      .poll(() => boPage.locator('[data-component="ChannelTranscript"] [data-part="bubble"]').allInnerTexts())
      .toEqual(["Posted for all"]);

    // Leaving with nothing typed closes it: Bo no longer sees Ana in the composer.
    await field(anaPage).blur();
    await expect.poll(() => boPage.locator('[data-part="people"]').count()).toBe(0);
  });

  it("leaves the composer when the member leaves the group's page with it open", async () => {
    const world = serve();
    const anaPage = await open(world, ana);
    const boPage = await open(world, bo);
    await field(anaPage).click();
    await field(anaPage).fill("half a thought");
    await expect.poll(() => liveLines(boPage).count()).toBe(1);
    await anaPage.getByRole("button", { name: "Back" }).click();
    await expect.poll(() => boPage.locator('[data-part="people"]').count()).toBe(0);
    await expect.poll(() => liveLines(boPage).count()).toBe(0);
  });

  it("refuses the 161st character and a paste past the cap, keeping what was there", async () => {
    const world = serve();
    const page = await open(world, ana, 360);
    await field(page).click();
    const full = "x".repeat(160);
    await field(page).fill(full);
    await field(page).press("y");
    expect(await field(page).inputValue()).toBe(full);
    expect(await page.getByRole("alert").innerText()).toBe("A line here holds 160 characters.");

    await field(page).fill("keep me ");
    await page.evaluate(() => {
      const el = document.querySelector<HTMLTextAreaElement>('[data-component="LiveComposer"] textarea')!;
      el.setSelectionRange(el.value.length, el.value.length);
      const data = new DataTransfer();
      data.setData("text/plain", "z".repeat(200));
      el.dispatchEvent(new ClipboardEvent("paste", { clipboardData: data, bubbles: true, cancelable: true }));
    });
    expect(await field(page).inputValue()).toBe("keep me ");
    expect(await page.getByRole("alert").innerText()).toContain("48 characters too long");
    // The field grows with its lines at a phone's width.
    await field(page).fill("word ".repeat(30).trim());
    await expect.poll(async () => Number(await field(page).getAttribute("rows"))).toBeGreaterThan(1);
  });
});

describe("the live composer's keys and menus", () => {
  it("jumps to a message, names the topic a #word picks, recalls said lines, lists its shortcuts and posts a poll", async () => {
    const world = serve();
    world.channels.post(world.group, CHAT, bo.id, "the hall opens at eight");
    world.channels.post(world.group, CHAT, bo.id, "shoes are in the box");
    world.channels.add(world.group, ana.id, { name: "practice", purpose: "Practice nights" });
    const page = await open(world, ana);
    await field(page).click();

    // Tab searches what was written; Enter on a message row closes the list.
    await field(page).fill("hall eight");
    await field(page).press("Tab");
    const jump = page.locator('[data-part="jump"]');
    await expect.poll(() => jump.getByRole("option").allInnerTexts()).toEqual(["the hall opens at eight"]);
    expect(await field(page).getAttribute("aria-activedescendant")).toMatch(/jump-0$/);
    await field(page).press("Enter");
    await expect.poll(() => jump.count()).toBe(0);
    await field(page).fill("zebra crossing");
    await field(page).press("Tab");
    await expect.poll(() => jump.innerText()).toContain("Nothing matches “zebra crossing”.");
    // Ctrl+K closes it and opens it again, with the commands for a written line.
    await page.keyboard.press("Control+k");
    await expect.poll(() => jump.count()).toBe(0);
    await page.keyboard.press("Control+k");
    await field(page).fill("");
    await field(page).pressSequentially("x");
    await field(page).press("Backspace");
    await field(page).press("Backspace");
    await expect.poll(() => jump.count()).toBe(0);

    // A "#word" naming a text channel decides where the send button says it goes.
    await field(page).fill("#practice tonight, bring water");
    await expect.poll(() => page.getByRole("button", { name: /^Send to/ }).innerText()).toBe("Send to #practice");
    await field(page).fill("Bo, are you in?");
    await expect
      .poll(() => page.getByRole("button", { name: /^Send to/ }).innerText())
      .toBe("Send to the chat, pinging Bo");

    // Said lines come back with Alt+ArrowUp in an empty field, and go forward with Alt+ArrowDown.
    for (const line of ["first line", "second line"]) {
      await field(page).fill(line);
      await field(page).press("Enter");
    }
    await field(page).press("Alt+ArrowUp");
    expect(await field(page).inputValue()).toBe("second line");
    await field(page).press("Alt+ArrowUp");
    expect(await field(page).inputValue()).toBe("first line");
    await field(page).press("Alt+ArrowDown");
    expect(await field(page).inputValue()).toBe("second line");
    await field(page).fill("");

    // "?" in an empty field shows the shortcuts; Escape closes them, not the composer.
    await field(page).press("?");
    await expect.poll(() => page.getByRole("region", { name: "All shortcuts" }).count()).toBe(1);
    await field(page).press("Escape");
    await expect.poll(() => page.getByRole("region", { name: "All shortcuts" }).count()).toBe(0);
    expect(await page.locator('[data-component="LiveComposer"]').getAttribute("data-open")).toBe("true");

    // A poll from the "+" menu: refused for the coach, posted with the line to the chat.
    await page.getByRole("button", { name: "Add", exact: true }).click();
    await page.getByRole("group", { name: "Add to the line" }).getByRole("button", { name: "Poll" }).click();
    await field(page).fill("@Tutu which night?");
    await field(page).press("Control+Enter");
    await expect.poll(() => page.getByRole("alert").innerText()).toBe(COACH_ATTACHMENTS);
    await field(page).fill("Which night?");
    await field(page).press("Control+Enter");
    await expect
      .poll(() => world.channels.messages(world.group, CHAT).map((m) => m.body))
      .toContain("Which night?\n\nAttached: Poll");
    expect(await page.locator('[data-part="attached"]').count()).toBe(0);

    // Outside any field, Enter opens the composer in its field.
    await page.locator('[data-component="ChannelTranscript"]').focus();
    await page.keyboard.press("Enter");
    await expect
      .poll(() => page.evaluate(() => document.activeElement?.getAttribute("aria-label")))
      .toBe("Message Tango");
  });

  it("a visit of two is recorded when the last leaves; a honk moves only where motion is welcome", async () => {
    const world = serve();
    const anaPage = await open(world, ana);
    const boPage = await open(world, bo);
    await boPage.emulateMedia({ reducedMotion: "reduce" });
    await field(anaPage).click();
    await field(boPage).click();
    await anaPage.getByRole("button", { name: "Honk Bo" }).click();
    await expect.poll(() => boPage.getByText("Ana honked you").count()).toBe(1);
    expect(await boPage.locator('[data-motion="honk"]').count()).toBe(0);
    await boPage.getByRole("button", { name: "Honk Ana" }).click();
    await expect.poll(() => anaPage.getByText("Bo honked you").count()).toBe(1);
    expect(await anaPage.locator('[data-motion="honk"]').count()).toBe(1);

    expect(await anaPage.locator('[data-part="visit"]').count()).toBe(0);
    await field(anaPage).blur();
    await field(boPage).blur();
    await expect.poll(() => anaPage.locator('[data-part="visit"]').innerText()).toBe("Visit saved: You, Bo");
    await expect.poll(() => boPage.locator('[data-part="visit"]').innerText()).toBe("Visit saved: Ana, You");
  });

  it("a lone visitor's leaving records no visit", async () => {
    const world = serve();
    const page = await open(world, ana);
    await field(page).click();
    await field(page).fill("just me");
    await field(page).press("Enter");
    await field(page).blur();
    await expect.poll(() => world.dms.received.filter((r) => r.frame.kind === "leave").length).toBe(1);
    await expect.poll(() => page.locator('[data-part="people"]').count()).toBe(0);
    expect(await page.locator('[data-part="visit"]').count()).toBe(0);
  });
});

describe("the member's own assistant and the group's coach", () => {
  it("'@pelloch' opens a private lane the other member never sees, live or in the chat", async () => {
    const world = serve();
    const anaPage = await open(world, ana);
    const boPage = await open(world, bo);
    await field(anaPage).click();
    await field(anaPage).fill("when is");
    await expect.poll(() => liveLines(boPage).allInnerTexts()).toEqual(["Ana: when is"]);
    // Once the draft names her own assistant, Bo's copy of her line is cleared, never shown.
    const before = world.dms.received.length;
    await field(anaPage).fill("@pelloch when is the next milonga?");
    await waitFor(
      () =>
        world.dms.received
          .slice(before)
          .some(
            (r) => r.userId === ana.id && r.frame.kind === "type" && r.frame.replace === true && r.frame.text === "",
          ),
      5_000,
    );
    await expect.poll(() => liveLines(boPage).count()).toBe(0);
    await expect
      .poll(() => anaPage.locator('[data-part="pelloch-hint"]').innerText())
      .toBe("Only you and your Pelloch");
    await field(anaPage).press("Enter");

    const lane = anaPage.getByRole("region", { name: "Your Pelloch" });
    await expect
      .poll(() => lane.locator('[data-component="GroupPellochMessage"]').allInnerTexts())
      .toEqual([
        expect.stringContaining("@pelloch when is the next milonga?"),
        expect.stringMatching(/Your Pelloch[\s\S]*next milonga[\s\S]*Only you/),
      ]);
    expect(world.coach.pellochPosts[0]!.json).toMatchObject({
      channel_id: "chat",
      body: "@pelloch when is the next milonga?",
    });

    // Bo saw no line of it, no message, and has no lane.
    const typed = world.dms.received.filter(
      (r) => r.userId === ana.id && r.frame.type === "community.live.say" && r.frame.kind === "type",
    );
    expect(typed.every((r) => !String(r.frame.text ?? "").includes("milonga"))).toBe(true);
    expect(await liveLines(boPage).count()).toBe(0);
    expect(await boPage.getByRole("region", { name: "Your Pelloch" }).count()).toBe(0);
    expect(world.channels.messages(world.group, CHAT)).toHaveLength(0);
    expect(world.coach.lane(world.group, bo.id)).toHaveLength(0);
  });

  it("a failed private request is retried with the same request id and shows once", async () => {
    const world = serve();
    world.coach.failPelloch = 1;
    const page = await open(world, ana);
    await field(page).click();
    await field(page).fill("@Pelloch book the hall");
    await field(page).press("Enter");
    await expect.poll(() => page.getByRole("alert").innerText()).toBe("The assistant is busy. Try again.");
    expect(await field(page).inputValue()).toBe("@Pelloch book the hall");
    await field(page).press("Enter");
    await expect
      .poll(() => page.locator('[data-component="GroupPellochMessage"][data-role="assistant"]').count())
      .toBe(1);
    const ids = world.coach.pellochPosts.map((p) => p.json.request_id);
    expect(ids).toHaveLength(2);
    expect(ids[0]).toBe(ids[1]);
  });

  it("'@' and the coach's name goes to the coach, which is on it until the member cancels", async () => {
    const world = serve();
    const anaPage = await open(world, ana);
    const boPage = await open(world, bo);
    await field(anaPage).click();
    // Return in an empty field aims at the coach.
    await field(anaPage).press("Enter");
    expect(await field(anaPage).inputValue()).toBe("@Tutu ");
    await field(anaPage).fill("@tu");
    const option = anaPage.getByRole("option", { name: /Tutu/ });
    await expect.poll(() => option.innerText()).toContain("Always here");
    await field(anaPage).press("Enter");
    expect(await field(anaPage).inputValue()).toBe("@Tutu ");
    await field(anaPage).pressSequentially("make us a practice poll");
    // Naming both assistants warns that it goes to the group.
    await field(anaPage).press("End");
    await field(anaPage).pressSequentially(" @pelloch");
    await expect.poll(() => anaPage.locator('[data-part="route-warning"]').count()).toBe(1);
    await field(anaPage).fill("@Tutu make us a practice poll");
    await anaPage.getByRole("button", { name: "Send to Tutu" }).click();

    await expect.poll(() => world.channels.messages(world.group, CHAT).length).toBe(1);
    const messageId = world.channels.messages(world.group, CHAT)[0]!.id;
    expect(world.coach.state(world.group).status.working).toEqual([messageId]);
    for (const page of [anaPage, boPage]) {
      await expect.poll(() => page.locator('[data-part="coach-on-it"]').innerText()).toContain("Tutu is on it");
      await expect.poll(() => page.locator('[data-part="coach-status"]').innerText()).toBe("Tutu: Answering 1 message");
    }

    await anaPage.getByRole("button", { name: "Cancel what Tutu is doing for this message" }).click();
    await expect.poll(() => anaPage.locator('[data-part="coach-on-it"]').count()).toBe(0);
    await expect.poll(() => world.coach.state(world.group).status.working).toEqual([]);
    await expect.poll(() => boPage.locator('[data-part="coach-on-it"]').count()).toBe(0);
    await expect.poll(() => boPage.locator('[data-part="coach-status"]').innerText()).toBe("Tutu: Free to help");
  });
});

describe("the coach's cards under a message", () => {
  const cards = (page: Page, kind: string) => page.locator(`[data-part="coach-card"][data-kind="${kind}"]`);

  it("a lend call asks only its lender, with every argument in full; offers, rules and banners are decided by one member and follow on the other's page", async () => {
    const world = serve();
    const ask = world.channels.post(world.group, CHAT, ana.id, "@Tutu set up practice for Friday").id;
    const notes = `Bring shoes. ${"Meet at the hall entrance on Marsh Street, ring twice. ".repeat(5).trim()}`;
    world.coach.add(world.group, "lendCalls", {
      message_id: ask,
      app: "gcal",
      app_name: "Google Calendar",
      tool_name: "Create event",
      lender_id: bo.id,
      status: "pending",
      arguments: { title: "Practice", event_notes: notes, startsAt: "2026-01-09 19:00" },
    });
    world.coach.add(world.group, "offers", {
      message_id: ask,
      status: "open",
      text: "Shall I make a practice channel?",
      makes: "practice",
    });
    world.coach.add(world.group, "rules", {
      message_id: ask,
      said_by: "Ana",
      words: "Only speak when asked",
      can_undo: true,
      undone: false,
    });
    const anaPage = await open(world, ana);
    const boPage = await open(world, bo, 360);

    // Only Bo, the lender, is asked; the arguments are there whole, keys in words.
    await expect.poll(() => cards(anaPage, "lend-call").innerText()).toBe("Create event · Waiting on Bo");
    expect(await anaPage.getByRole("button", { name: /Run it with/ }).count()).toBe(0);
    const call = cards(boPage, "lend-call");
    await expect.poll(() => call.innerText()).toContain("Create event · your Google Calendar");
    expect(await call.locator("dt").allInnerTexts()).toEqual(["Title", "Starts at", "Event notes"]);
    expect(await call.locator("dd").last().innerText()).toBe(notes);
    await boPage.getByRole("button", { name: "Run it with your Google Calendar" }).click();
    await expect.poll(() => cards(anaPage, "lend-call").innerText()).toBe("Create event · Bo let it run");
    await expect.poll(() => call.innerText()).toBe("Create event · Bo let it run");

    // Ana takes the offer; Bo's card shows the channel it made.
    await cards(anaPage, "offer").getByRole("button", { name: "Yes" }).click();
    for (const page of [anaPage, boPage])
      await expect.poll(() => cards(page, "offer").innerText()).toContain("Made #practice");

    // Ana undoes the rule: struck through on both pages, with no Undo left.
    await anaPage.getByRole("button", { name: "Undo “Only speak when asked”" }).click();
    for (const page of [anaPage, boPage]) {
      await expect.poll(() => cards(page, "rule").locator(".line-through").count()).toBe(1);
      expect(await cards(page, "rule").getByRole("button").count()).toBe(0);
    }

    // A banner proposal the coach makes while both look reaches both; Bo's pick is the one kept.
    const banner = world.coach.add(world.group, "banners", {
      message_id: ask,
      status: "ready",
      options: [
        { id: "dusk", label: "Warm dusk" },
        { id: "night", label: "Night blue" },
      ],
    });
    await expect.poll(() => cards(anaPage, "banner").innerText()).toContain("Warm dusk");
    await cards(boPage, "banner").getByRole("button", { name: "Night blue" }).click();
    for (const page of [anaPage, boPage])
      await expect.poll(() => cards(page, "banner").innerText()).toBe("Banner changed.");
    const picks = fake.requests("POST", `/api/communities/${world.group}/coach/banners/${banner.id}/pick`);
    expect(picks.map((r) => JSON.parse(r.body))).toEqual([{ option: "night" }]);
  });

  it("a decision the service refuses shows its words and leaves the card as it was; a lend moment points to lending", async () => {
    const world = serve();
    const ask = world.channels.post(world.group, CHAT, ana.id, "@Tutu plan the trip").id;
    world.coach.add(world.group, "offers", { message_id: ask, status: "open", text: "A trip channel?" });
    world.coach.add(world.group, "moments", { message_id: ask, app: "gcal", app_name: "Google Calendar" });
    world.coach.failDecisions = 1;
    const page = await open(world, ana);
    await cards(page, "offer").getByRole("button", { name: "Yes" }).click();
    await expect
      .poll(() => page.locator('[data-component="CoachCards"] [role="alert"]').innerText())
      .toBe("The coach is busy. Try again.");
    expect(await cards(page, "offer").getByRole("button", { name: "Yes" }).count()).toBe(1);
    expect(await cards(page, "lend-moment").innerText()).toBe(
      "Tutu could do this with Google Calendar. Lend Tutu your Google Calendar",
    );
    // The second try goes through and the alert goes.
    await cards(page, "offer").getByRole("button", { name: "Yes" }).click();
    await expect.poll(() => cards(page, "offer").innerText()).toContain("Made #new-channel");
    expect(await page.locator('[data-component="CoachCards"] [role="alert"]').count()).toBe(0);
  });
});

describe("a channel's assistant", () => {
  it("works on a request with the channel's brief, takes more while it works, answers, stops, and says when it can't be reached", async () => {
    const world = serve();
    const channel = world.channels.add(world.group, ana.id, {
      name: "practice",
      coach_brief: "Plans the practice nights",
    });
    const page = await open(world, ana);
    await page.goto(`${fake.origin}/social/${world.group}?channel=${channel.id}`);
    const assist = page.getByRole("region", { name: "Channel assistant" });
    await assist.getByRole("button", { name: "Ask for help with this channel." }).click();
    const ask = assist.getByRole("textbox", { name: "Ask for help with this channel." });
    await ask.fill("what do we need?");
    await ask.press("Enter");
    await expect.poll(() => assist.getByRole("status").innerText()).toContain("Thinking it through");
    await expect
      .poll(() => world.coach.runningAssist(world.group, channel.id)?.brief)
      .toBe("Plans the practice nights");
    const more = assist.getByRole("textbox", { name: "Add to this while Tutu works" });
    await more.fill("and shoes");
    await more.press("Enter");
    await expect
      .poll(() => world.coach.runningAssist(world.group, channel.id)?.texts)
      .toEqual(["what do we need?", "and shoes"]);
    world.coach.finishAssist(world.group, channel.id);
    await expect
      .poll(() => assist.locator('[data-part="assist-reply"]').innerText())
      .toBe("For this channel: what do we need? / and shoes");
    expect(await assist.getByRole("status").count()).toBe(0);

    // Stop ends the running request; nothing is answered.
    await ask.fill("plan March");
    await ask.press("Enter");
    await assist.getByRole("button", { name: "Stop" }).click();
    await expect.poll(() => assist.getByRole("status").count()).toBe(0);
    expect(world.coach.runningAssist(world.group, channel.id)).toBeNull();
    expect(await assist.locator('[data-part="assist-reply"]').count()).toBe(0);

    world.coach.failAssist = 1;
    await ask.fill("again?");
    await ask.press("Enter");
    await expect.poll(() => assist.getByRole("alert").innerText()).toBe("Couldn't reach the assistant");
  });
});

describe("the member's own assistant in a thread", () => {
  it("'@pelloch' in a thread's reply goes to a private lane of that thread, which the other member never sees", async () => {
    const world = serve();
    const root = world.channels.post(world.group, CHAT, bo.id, "who brings the speaker?").id;
    const anaPage = await open(world, ana);
    const boPage = await open(world, bo);
    for (const page of [anaPage, boPage]) await page.goto(`${fake.origin}/social/${world.group}?thread=${root}`);
    const reply = anaPage.getByRole("textbox", { name: "Reply in thread or @Pelloch" });
    await reply.fill("@pelloch who said they would?");
    await reply.press("Enter");
    const lane = anaPage.locator('[data-component="ChannelThread"]').getByRole("region", { name: "Your Pelloch" });
    await expect
      .poll(() => lane.locator('[data-component="GroupPellochMessage"][data-role="assistant"]').innerText())
      .toContain("who said they would?");
    expect(world.coach.pellochPosts[0]!.json).toMatchObject({ parent_message_id: root, channel_id: null });
    expect(world.channels.messages(world.group, CHAT)).toHaveLength(1);
    await boPage.locator('[data-component="ChannelThread"]').waitFor();
    expect(await boPage.getByRole("region", { name: "Your Pelloch" }).count()).toBe(0);
    expect(await boPage.locator('[data-component="ChannelThread"]').innerText()).not.toContain("who said they would");
  });
});

describe("what the group told the coach, in the group's settings", () => {
  it("lists every rule with who said it, undone ones struck through, and undoes one where allowed", async () => {
    const world = serve();
    const page = await open(world, bo);
    await page.goto(`${fake.origin}/social/${world.group}?tab=settings`);
    const rules = page.locator('[data-component="CoachRules"]');
    await expect.poll(() => rules.innerText()).toContain("Nothing yet. Tutu helps the way it starts out.");
    world.coach.add(world.group, "rules", { said_by: "Ana", words: "Only speak when asked", can_undo: true });
    world.coach.add(world.group, "rules", { said_by: "Ana", words: "No notes on me", can_undo: false });
    world.coach.add(world.group, "rules", { said_by: "Bo", words: "Post in English", undone: true });
    await expect.poll(() => rules.locator('[data-part="rule"]').count()).toBe(3);
    expect(await rules.locator(".line-through").allInnerTexts()).toEqual(["Post in English"]);
    expect(await rules.getByRole("button", { name: /^Undo/ }).count()).toBe(1);
    await rules.getByRole("button", { name: "Undo “Only speak when asked”" }).click();
    await expect.poll(() => rules.locator(".line-through").count()).toBe(2);
    expect(await rules.getByRole("button", { name: /^Undo/ }).count()).toBe(0);
  });
});

describe("the coach panel", () => {
  it("shows who lent what; a lender takes an app back and the other member's panel follows", async () => {
    const world = serve();
    world.coach.lend(world.group, ana.id, { app: "gcal", app_name: "Google Calendar", tools: ["list_events"] });
    const anaPage = await open(world, ana, 360);
    const boPage = await open(world, bo);
    for (const page of [anaPage, boPage]) await page.getByRole("button", { name: "About Tutu" }).click();
    const lent = (page: Page) => page.locator('[data-component="CoachPanel"] [data-part="lend"]');
    await expect.poll(() => lent(anaPage).allInnerTexts()).toEqual([expect.stringContaining("Lent by you")]);
    await expect.poll(() => lent(boPage).allInnerTexts()).toEqual(["Google Calendar · Lent by Ana"]);
    expect(await boPage.getByRole("button", { name: /Take back/ }).count()).toBe(0);

    await anaPage.getByRole("button", { name: "Take back your Google Calendar from Tutu" }).click();
    await expect.poll(() => world.coach.lendsOf(ana.id)).toEqual([]);
    await expect.poll(() => lent(anaPage).count()).toBe(0);
    await expect.poll(() => lent(boPage).count()).toBe(0);
    expect(await boPage.locator('[data-component="CoachPanel"]').innerText()).toContain(
      "Anyone here can power Tutu up with one of their apps.",
    );
  });
});

describe("the coach's sign-ins", () => {
  it("lets the owner add one with a password field, sent once and kept nowhere on the page; a member sees none", async () => {
    const world = serve();
    const secret = ["pw", "Tango", "7781"].join("-");
    const boPage = await open(world, bo);
    await boPage.getByRole("button", { name: "About Tutu" }).click();
    await boPage.locator('[data-component="CoachPanel"]').waitFor();
    const page = await open(world, ana);
    await page.getByRole("button", { name: "About Tutu" }).click();
    const card = page.locator('[data-component="CoachSignIns"]');
    await card.getByRole("button", { name: "Add a website" }).click();
    const dialog = page.getByRole("dialog", { name: "Add a website" });
    await dialog.getByLabel("Website").fill("lu.ma");
    await dialog.getByLabel("Email, phone or username").fill("tango@example.test");
    const password = dialog.getByLabel("Password", { exact: true });
    // Masked: as a password, or by text security so no password manager takes another site's.
    expect(
      await password.evaluate(
        (el) =>
          (el as HTMLInputElement).type === "password" ||
          getComputedStyle(el).getPropertyValue("-webkit-text-security") === "disc",
      ),
    ).toBe(true);
    await password.fill(secret);
    await dialog.getByRole("button", { name: "Save login" }).click();
    await dialog.waitFor({ state: "detached" });
    await expect.poll(() => card.innerText()).toContain("lu.ma");
    expect(world.coach.coachSignIns(world.group).secrets.get("lu.ma")).toBe(secret);
    expect(fake.requests("PUT", `/api/communities/${world.group}/coach/sign-ins`)).toHaveLength(1);
    const kept = await page.evaluate(() => JSON.stringify({ ...localStorage }) + JSON.stringify({ ...sessionStorage }));
    expect(kept).not.toContain(secret);
    expect(await page.content()).not.toContain(secret);
    expect(await boPage.locator('[data-component="CoachSignIns"]').count()).toBe(0);
  });
});

describe("the group tour in a group with its assistant", () => {
  /** Ana's walkthrough of Tango pending, with a showcase of first things to build. */
  function tourFor(world: World) {
    fake.on("GET", "/api/user-profile", {
      json: { user_id: ana.id, walkthrough: { community_id: world.group, group: "pending", space: "pending" } },
    });
    fake.on("GET", `/api/communities/${world.group}/walkthrough/showcase`, {
      json: {
        kind: "first",
        lead: "Groups like this start with a plan.",
        choices: [{ label: "A practice plan", ask: "@Tutu make us a practice plan" }],
      },
    });
    fake.on("POST", "/api/user-profile/walkthrough", { status: 204 });
  }
  const tour = (page: Page) => page.locator('[data-component="PellochTour"]');
  async function toFirst(page: Page) {
    await tour(page).waitFor({ state: "attached" });
    for (const step of ["hello", "group"]) {
      await expect.poll(() => tour(page).getAttribute("data-step")).toBe(step);
      await tour(page).getByRole("button", { name: "Next" }).click();
    }
    await expect.poll(() => tour(page).getAttribute("data-step")).toBe("first");
  }

  it("posts the pick to the group chat, where the other member reads it and the coach takes it", async () => {
    const world = serve();
    const boPage = await open(world, bo);
    tourFor(world);
    const anaPage = await open(world, ana);
    await toFirst(anaPage);
    await tour(anaPage).getByRole("button", { name: "A practice plan" }).click();
    await expect.poll(() => tour(anaPage).getAttribute("data-step")).toBe("first-on-it");
    await expect
      .poll(() => boPage.locator('[data-component="ChannelTranscript"] [data-part="bubble"]').allInnerTexts())
      .toEqual(["@Tutu make us a practice plan"]);
    expect(world.channels.messages(world.group, CHAT)[0]).toMatchObject({ sender_id: ana.id });
    await expect.poll(() => boPage.locator('[data-part="coach-on-it"]').count()).toBe(1);
  });

  it("'Something else…' puts the coach's name in the composer and moves on once a line to the coach is posted", async () => {
    const world = serve();
    tourFor(world);
    const page = await open(world, ana);
    await toFirst(page);
    await tour(page).getByRole("button", { name: "Something else…" }).click();
    await expect.poll(() => tour(page).getAttribute("data-step")).toBe("first-own");
    await expect.poll(() => field(page).inputValue()).toBe("@Tutu ");
    await expect.poll(() => page.evaluate(() => document.activeElement?.tagName)).toBe("TEXTAREA");
    // A line said only to the composer does not count.
    await page.keyboard.type("hello");
    await page.keyboard.press("Enter");
    await field(page).fill("@Tutu make a reading list");
    await field(page).press("Control+Enter");
    await expect.poll(() => tour(page).getAttribute("data-step")).toBe("first-on-it");
    expect(world.channels.messages(world.group, CHAT).map((m) => m.body)).toEqual(["@Tutu make a reading list"]);
  });
});

describe("the chat home anchor", () => {
  /** Ana's own chat on a desktop, her group part of the tour done and her space part pending. */
  async function chatWithSpacePending(): Promise<Page> {
    const world = serve();
    fake.on("GET", "/api/user-profile", {
      json: { user_id: ana.id, walkthrough: { community_id: world.group, group: "done", space: "pending" } },
    });
    fake.on("POST", "/api/user-profile/walkthrough", { status: 204 });
    const { context } = await newContext(browser);
    opened.push(context);
    await context.addInitScript((token) => {
      localStorage.setItem(`orrivale_session_token:${location.origin}`, token);
    }, tokenOf(ana.username));
    const page = await context.newPage();
    await page.setViewportSize({ width: 1280, height: 800 });
    await page.goto(`${fake.origin}/chat/gen-1`);
    return page;
  }

  it("stands in an empty chat on a desktop while only the space part of the tour is pending, and the tour points at it", async () => {
    const page = await chatWithSpacePending();
    const anchor = page.locator('[data-walkthrough-anchor="chat-home"]');
    await anchor.waitFor({ state: "attached" });
    const tour = page.locator('[data-component="PellochTour"]');
    await expect.poll(() => tour.getAttribute("data-step")).toBe("home");
    await expect.poll(() => tour.getAttribute("data-waiting")).toBe("0");
    // Not on a phone, where the tour does not run: the suggestions stay.
    await page.setViewportSize({ width: 360, height: 740 });
    await expect.poll(() => anchor.count()).toBe(0);
  });

  it("on a window narrowed to a phone's, the running tour opens the navigation drawer for the column step", async () => {
    const page = await chatWithSpacePending();
    const tour = page.locator('[data-component="PellochTour"]');
    await expect.poll(() => tour.getAttribute("data-step")).toBe("home");
    await tour.getByRole("button", { name: "Next" }).click();
    await expect.poll(() => tour.getAttribute("data-step")).toBe("composer");
    const layout = page.locator('[data-component="GlobalLayout"]');
    await page.setViewportSize({ width: 360, height: 740 });
    await expect.poll(() => layout.getAttribute("data-overlay")).toBe("true");
    await expect.poll(() => layout.getAttribute("data-revealed")).toBe("false");
    await tour.getByRole("button", { name: "Next" }).click();
    await expect.poll(() => tour.getAttribute("data-step")).toBe("integrations-link");
    await expect.poll(() => layout.getAttribute("data-revealed")).toBe("true");
    await expect.poll(() => page.locator('[data-affordance-id="your-space-integrations"]').isVisible()).toBe(true);
    expect(await tour.getAttribute("data-step")).toBe("integrations-link");
  });
});
