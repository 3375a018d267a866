// A new account's onboarding in Chromium against the fake service: sign-up, the identity chapter,
// the intro chat (and the call it can turn into), the finish into the plan review.
import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";
// @ts-expect-error plain JavaScript module of the fake service
import { installOnboarding } from "../../tests/fake-service/onboarding.mjs";
// @ts-expect-error plain JavaScript module of the fake service
import { installAccount } from "../../tests/fake-service/account.mjs";
// @ts-expect-error plain JavaScript module of the fake service
import { installVoice } from "../../tests/fake-service/voice.mjs";
import { seriousAxeFindings } from "./axe";
import { context, fake, useBrowserSuite, webFonts } from "./harness";
import { fakeMicrophone } from "./fake-audio";
import { emitVoice, installVoicePeer } from "./voice-peer";

useBrowserSuite({ mayBlock: webFonts });

interface FakeOnboarding {
  sessions: Map<
    string,
    {
      identity: Record<string, string> | null;
      stage: string;
      claimedBy: string | null;
      finalized: boolean;
      callOutcome: Record<string, unknown> | null;
      observed: string[];
    }
  >;
  replies: { text: string; intro_complete?: boolean; call_requested?: boolean; error?: string }[];
  introCall: unknown;
  readyPlan(id: string, plan: unknown): void;
}

const token = ["sess", "onb", "0123456789abcdef"].join("_");
const until = <T>(read: () => T | Promise<T>) => expect.poll(read, { timeout: 8_000 });
const ada = { id: "u21", name: "Ada Lovelace", email: "ada@example.test", has_app_access: true };

/** A stranger signs up by e-mail and lands in the first chapter; `before` prepares the fake and the page. */
async function signUp(
  before: (page: Page) => Promise<void> = async () => undefined,
): Promise<{ page: Page; onboarding: FakeOnboarding }> {
  fake.on("GET", "/api/auth/gate-status", { json: { enabled: false } });
  fake.on("POST", "/api/auth/email/signup", {
    json: { id: ada.id, session_token: token, email: ada.email, name: ada.name },
    // In a browser the service's cookie carries the session it opens.
    headers: { "Set-Cookie": `orrivale_session=${token}; Path=/; SameSite=Lax` },
  });
  fake.signIn({ token, user: ada });
  const onboarding = installOnboarding(fake) as FakeOnboarding;
  const page = await context.newPage();
  await page.emulateMedia({ reducedMotion: "reduce" });
  await page.addInitScript(() => sessionStorage.setItem("orrivale.onboarding.introSeen", "1"));
  await before(page);
  await page.goto(`${fake.origin}/`);
  await page.getByLabel("Name").fill("Ada");
  await page.getByLabel("Email").fill(ada.email);
  await page.getByLabel("Password", { exact: true }).fill("correct horse");
  await page.getByRole("button", { name: "Create account" }).click();
  await page.locator('[data-component="OnboardingSignupCard"]').waitFor();
  return { page, onboarding };
}

async function fillIdentity(page: Page, name: string, handle: string) {
  await page.getByLabel("What's your full name?").fill(name);
  await page.getByLabel("Your handle").fill(handle);
  await page.getByRole("button", { name: "Continue" }).click();
}

const send = async (page: Page, text: string) => {
  await page.getByLabel("Your answer").fill(text);
  await page.getByRole("button", { name: "Send" }).click();
};

describe("a new account's onboarding", () => {
  it("walks from sign-up through the identity and the intro chat to the plan review, and finishes up", async () => {
    // A general conversation already known: the start screen, if it showed for a moment, would
    // move on to it at once.
    const { page, onboarding } = await signUp(async (p) => {
      await p.addInitScript(() => localStorage.setItem("orrivale.general_pelloch_conversation:u21", "gen-1"));
    });
    expect(await page.evaluate(() => localStorage.getItem("orrivale.onboarding.introPending"))).toBe("1");

    await fillIdentity(page, "A B", "a".repeat(31));
    await page.getByText("Full name is required to personalize your experience!").waitFor();
    await page.getByText("3 to 30 characters: letters, numbers, or underscores.").waitFor();
    expect(fake.requests("POST", "/api/onboarding/sessions")).toHaveLength(0);
    await fillIdentity(page, "Ada Lovelace", "@ada_l");
    await page.getByText("Hey Ada, I'm Pelloch from Orrivale!").waitFor();
    const [id] = [...onboarding.sessions.keys()];
    expect(onboarding.sessions.get(id!)!.identity).toEqual({ name: "Ada Lovelace", username: "ada_l" });

    // "ok." asks for the call: the call card rings without a request; "Not now" comes back.
    await send(page, "ok.");
    await page.locator('[data-component="ChapterCallCard"][data-state="ringing"]').waitFor();
    expect(fake.requests("POST", /intro-chat$/)).toHaveLength(0);
    await page.getByRole("button", { name: "Not now" }).click();
    await page.locator('[data-component="ChapterChatCard"]').waitFor();

    onboarding.replies.push({ text: "Welding at home is a great goal. I have what I need.", intro_complete: true });
    const goal = "I build furniture and want to learn to weld properly this year at home";
    await send(page, goal);
    await page.waitForURL(`${fake.origin}/welcome/plan`);
    await page.getByText(`Pelloch is drafting your plan for “${goal}”…`).waitFor();
    expect(await page.evaluate(() => localStorage.getItem("orrivale.onboarding.introPending"))).toBe(null);
    expect(JSON.parse(fake.requests("POST", /intro-chat$/)[0]!.body)).toMatchObject({
      name: "Ada",
      stream: true,
      messages: [{ role: "pelloch" }, { role: "user", text: goal }],
    });
    await until(() => onboarding.sessions.get(id!)).toMatchObject({ stage: "claimed", claimedBy: token });

    // The plan is drafted: the next read (2.5 s later) shows it, and the ready line says so once.
    const reads = fake.requests("GET", `/api/onboarding/sessions/${id}`).length;
    onboarding.readyPlan(id!, {
      kind: "path",
      timing: { span: "3 months", length: "45 minutes", per_week: "3 times a week" },
      steps: [
        { id: "s1", title: "Safety and the welder", kind: "learn" },
        { id: "s2", title: "First beads", kind: "practice" },
      ],
    });
    await page.getByRole("region", { name: "Your first path" }).waitFor();
    expect(fake.requests("GET", `/api/onboarding/sessions/${id}`).length).toBe(reads + 1);
    const ready = page.getByText(/^Great - your account is ready\. Here is the path on the right/);
    expect(await ready.count()).toBe(1);
    await send(page, "Make it shorter");
    await page.getByText("Noted - I'll fold that in.").waitFor();
    expect(await ready.count()).toBe(1);

    await page.getByRole("button", { name: "Finish up" }).click();
    // Finalised without a space of its own: the calendar comes next, and back on the plan the
    // composer has given way to the note that the path is being built.
    await page.getByRole("region", { name: "Your calendar" }).waitFor();
    expect(onboarding.sessions.get(id!)!.finalized).toBe(true);
    await page.getByRole("button", { name: "Back" }).click();
    await page.getByText("Your path is built from this plan - the first lesson is already writing itself.").waitFor();
    expect(await seriousAxeFindings(page)).toEqual([]);
    await page.getByRole("button", { name: "Finish up" }).click();
    await page.getByRole("region", { name: "Your calendar" }).waitFor();
    expect(fake.requests("POST", /\/finalize$/)).toHaveLength(1);
  });

  it.each([
    { answer: { status: 429, json: { detail: "busy" } }, text: "Pelloch can't get to the phone right now." },
    { answer: { status: 500, json: { detail: "down" } }, text: "That call didn't connect. Try picking up again." },
  ])("a call that cannot start says '$text' and the chat goes on", async ({ answer, text }) => {
    const { page, onboarding } = await signUp();
    onboarding.introCall = answer;
    await fillIdentity(page, "Ada Lovelace", "ada_l");
    await send(page, "call me");
    await page.getByRole("button", { name: "Answer here" }).click();
    await page.getByText("Couldn't connect").waitFor();
    // In a browser without a microphone the voice client may refuse first; either way no call starts.
    const shown = await page.getByRole("alert").textContent();
    expect([text, "Pelloch can't hear you without the microphone. Turn it on and pick up again."]).toContain(shown);
    expect(await seriousAxeFindings(page)).toEqual([]);
    await page.getByRole("button", { name: "Not now" }).click();
    await page.locator('[data-component="ChapterChatCard"]').waitFor();
  });

  it("a stream that fails asks to say it again and keeps what was typed in the history", async () => {
    const { page, onboarding } = await signUp();
    await fillIdentity(page, "Ada Lovelace", "ada_l");
    onboarding.replies.push({ text: "", error: "model unavailable" });
    await send(page, "I teach piano and want to learn to compose for strings this winter");
    await page.getByText("That didn't go through - say it again.").waitFor();
    await page.getByText("I teach piano and want to learn to compose for strings this winter").waitFor();
  });

  it("a member who came through an invite names themselves, adds links and lands on the invite", async () => {
    let account!: { username: string | null; patches: unknown[]; links: string[] };
    const { page } = await signUp(async (p) => {
      account = installAccount(fake, {
        token,
        user: ada,
        taken: ["ada"],
        profile: { google_name: "Ada Lovelace", x_username: "ada-l" },
      });
      await p.addInitScript(() => {
        if (sessionStorage.getItem("seeded")) return;
        sessionStorage.setItem("seeded", "1");
        localStorage.setItem("orrivale.invite.pendingJoin", JSON.stringify({ code: "WELD-1", at: Date.now() }));
      });
    });
    // The name step: no phone, the name from the Google profile, the X handle refused as invalid.
    expect(await page.getByLabel("What's your full name?").inputValue()).toBe("Ada Lovelace");
    expect(await page.getByLabel("Your handle").inputValue()).toBe("");
    expect(await page.getByText("Your phone").count()).toBe(0);
    await page.getByLabel("Your handle").fill("ada");
    await page.getByRole("button", { name: "Continue" }).click();
    await page.getByText("That handle is taken. Try another.").waitFor();
    await page.getByLabel("Your handle").fill("@ada_l");
    await page.getByRole("button", { name: "Continue" }).click();
    await page.getByText("Where can people find you?").waitFor();
    expect(account.username).toBe("ada_l");
    expect(account.patches.at(-1)).toEqual({ display_name: "Ada Lovelace", username: "ada_l" });

    // The fields grow as the last one fills; an emptied middle one goes when left.
    await page.getByLabel("Link 1").fill("github.com/ada");
    await page.getByLabel("Link 2").fill("temporary");
    await page.getByLabel("Link 3").fill("ada.example");
    await page.getByLabel("Link 2").fill("");
    await page.getByLabel("Link 1").focus();
    await expect.poll(() => page.getByLabel(/^Link \d$/).count()).toBe(3);
    expect(await seriousAxeFindings(page)).toEqual([]);
    await page.getByRole("button", { name: "Continue" }).click();
    await page.waitForURL(`${fake.origin}/join/WELD-1`);
    expect(account.links).toEqual(["github.com/ada", "ada.example"]);
    expect(await page.evaluate(() => localStorage.getItem("orrivale.onboarding.introPending"))).toBe(null);
    expect(fake.requests("POST", "/api/onboarding/sessions")).toHaveLength(0);
  });

  it("the call rings, connects over the voice client, collects the intro through its tool and ends into the plan", async () => {
    const voice = installVoice(fake) as { secret: string; offers: { authorization: string }[] };
    await installVoicePeer(context);
    // The ring tone: which oscillators the page starts, and whether they are stopped again.
    await context.addInitScript(() => {
      const w = window as unknown as { __ring: { frequency: number; stopped: boolean }[] };
      w.__ring = [];
      const make = AudioContext.prototype.createOscillator;
      AudioContext.prototype.createOscillator = function (this: AudioContext) {
        const node = make.call(this);
        const stop = node.stop.bind(node);
        const entry = { frequency: 0, stopped: false };
        w.__ring.push(entry);
        node.stop = (when?: number) => {
          entry.frequency = node.frequency.value;
          if (when === undefined) entry.stopped = true;
          stop(when);
        };
        return node;
      };
    });
    const { page, onboarding } = await signUp();
    onboarding.introCall = {
      json: { webrtc_url: `${fake.origin}/api/fake-voice/realtime`, model: "voice-mini", client_secret: voice.secret },
    };
    await fillIdentity(page, "Ada Lovelace", "ada_l");
    await send(page, "call me");
    await page.getByText("Calling…").waitFor();
    // Only the ring's own oscillators (the stand-in peer plays a tone of its own).
    const ring = async () =>
      (
        await page.evaluate(() => (window as unknown as { __ring: { frequency: number; stopped: boolean }[] }).__ring)
      ).filter((r) => r.frequency === 440 || r.frequency === 480);
    await expect.poll(async () => (await ring()).map((r) => r.frequency).sort()).toEqual([440, 480]);

    await page.getByRole("button", { name: "Answer here" }).click();
    await page.getByText("On the line").waitFor();
    expect((await ring()).every((r) => r.stopped)).toBe(true);
    expect(voice.offers[0]!.authorization).toBe(`Bearer ${voice.secret}`);
    expect(JSON.parse(fake.requests("POST", /intro-call$/)[0]!.body)).toEqual({ name: "Ada" });

    await emitVoice(
      page,
      { type: "response.output_audio_transcript.done", item_id: "a1", transcript: "What do you want to learn?" },
      { type: "conversation.item.input_audio_transcription.completed", item_id: "u1", transcript: "To weld at home" },
      {
        type: "response.output_item.done",
        item: {
          type: "function_call",
          name: "complete_intro",
          call_id: "c1",
          arguments: JSON.stringify({
            about: "Builds furniture",
            orrivale: "Weld at home",
            interests: ["a", "b", "c", "d", "e", "f", "g", "h", "i", "j"],
          }),
        },
      },
    );
    const [id] = [...onboarding.sessions.keys()];
    await expect
      .poll(() => onboarding.sessions.get(id!)!.callOutcome)
      .toMatchObject({
        name: "Ada Lovelace",
        orrivale: "Weld at home",
        interests: ["a", "b", "c", "d", "e", "f", "g", "h"],
        transcript: ["Voice agent: What do you want to learn?", "Them: To weld at home"],
      });
    expect(onboarding.sessions.get(id!)!.observed).toEqual(["To weld at home"]);

    await page.getByRole("button", { name: "End call" }).click();
    await page.waitForURL(`${fake.origin}/welcome/plan`);
    await page.getByText("Pelloch is drafting your plan for “Weld at home”…").waitFor();
  });

  it("dictates an answer through the session's transcription, and says so where the browser has no voice", async () => {
    const { page, onboarding } = await signUp(async (p) => {
      await fakeMicrophone(p, { recognition: false });
    });
    await fillIdentity(page, "Ada Lovelace", "ada_l");
    await page.getByRole("button", { name: "Talk instead of typing" }).click();
    await expect
      .poll(() => page.getByLabel("Your answer").getAttribute("placeholder"))
      .toBe("Listening - speak, then tap stop");
    await page.getByRole("button", { name: "Stop recording" }).click();
    await expect.poll(() => page.getByLabel("Your answer").inputValue()).toBe("I weld at home");
    const [id] = [...onboarding.sessions.keys()];
    const [upload] = fake.requests("POST", `/api/onboarding/sessions/${id}/transcribe`);
    expect(upload!.headers["content-type"]).toMatch(/^multipart\/form-data/);
    // With text in the composer the offer to talk makes way for sending.
    expect(await page.getByRole("button", { name: "Talk instead of typing" }).count()).toBe(0);

    const bare = await context.newPage();
    await bare.emulateMedia({ reducedMotion: "reduce" });
    await bare.addInitScript(() => {
      sessionStorage.setItem("orrivale.onboarding.introSeen", "1");
      const w = window as unknown as Record<string, unknown>;
      delete w.MediaRecorder;
      delete w.SpeechRecognition;
      delete w.webkitSpeechRecognition;
    });
    await bare.goto(`${fake.origin}/`);
    await bare.getByRole("button", { name: "Talk instead of typing" }).click();
    await bare.getByText("Voice isn't available in this browser - type your answer instead.").waitFor();
  });
});
