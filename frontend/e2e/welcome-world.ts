// The signed-in end of onboarding as the browser tests set it up against the fake service: a
// claimed onboarding session with a drafted plan (3 months, 3 times a week) and its conversation,
// the first path made from it with an outline and two lessons, and the page signed in with the
// session stored.
import type { BrowserContext } from "playwright-core";
// @ts-expect-error plain JavaScript module of the fake service
import { installLearningPaths } from "../../tests/fake-service/learning-paths.mjs";
// @ts-expect-error plain JavaScript module of the fake service
import { installOnboarding } from "../../tests/fake-service/onboarding.mjs";
import type { FakeService } from "./harness";
import { serveMembers } from "./members";

export interface Paths {
  seed(fields: unknown): string;
  outline(id: string, milestones: unknown[]): void;
  addLessons(id: string, lessons: unknown[]): void;
  replan(id: string, milestones: unknown[]): void;
  push(id: string, event: unknown): void;
  get(id: string): { steers?: string[] };
}

const TOKEN = ["sess", "arrival", "0123456789"].join("_");
const ada = { id: "u7", name: "Ada Lovelace", email: "ada@example.test", has_app_access: true };

export interface FakeCalendar {
  connected: boolean;
  preview: { slots: { start: string; end: string }[]; title: string; per_week: number; minutes: number; weeks: number };
  previews: number;
  schedules: { created: number; missed: number }[];
  availability: { session: string; slots: string[]; timezone: string }[];
  invites: { session: string; slots: string[]; email: string | null }[];
}

export interface WelcomeWorld {
  paths: Paths;
  pathId: string;
  sessionId: string;
  calendar: FakeCalendar;
}

export async function serveWelcome(fake: FakeService, context: BrowserContext): Promise<WelcomeWorld> {
  serveMembers([{ token: TOKEN, user: ada }]);
  const paths = installLearningPaths(fake) as Paths;
  const onboarding = installOnboarding(fake) as {
    sessions: Map<string, { messages: unknown[]; plan: unknown; plan_status: string; stage: string }>;
    calendar: FakeCalendar;
  };
  const calendar = onboarding.calendar;
  const sessionId = (
    (await (await fetch(`${fake.origin}/api/onboarding/sessions`, { method: "POST" })).json()) as {
      session_id: string;
    }
  ).session_id;
  const held = onboarding.sessions.get(sessionId)!;
  held.stage = "claimed";
  held.messages = [{ id: 1, role: "user", text: "I want to weld at home" }];
  held.plan = {
    kind: "path",
    timing: { span: "3 months", length: "45 minutes", per_week: "3 times a week" },
    steps: [{ id: "s1", title: "Safety and the welder", kind: "learn" }],
  };
  held.plan_status = "ready";

  const pathId = paths.seed({ goal_text: "Weld at home", status: "active" });
  paths.outline(pathId, [{ title: "Safety", summary: "Start with the kit and the sparks." }]);
  paths.addLessons(pathId, [
    { title: "Why welding works", kind: "opening" },
    { title: "First beads", batch_index: 0, order_index: 0 },
  ]);
  fake.on("GET", /^\/api\/onboarding\/sessions\/[^/]+\/profile-seed$/, { status: 404, json: { detail: "Not Found" } });
  await context.addInitScript(
    ([token, id]) => {
      localStorage.setItem("orrivale_user_id", "u7");
      localStorage.setItem(`orrivale_session_token:${location.origin}`, token!);
      localStorage.setItem("orrivale.onboarding.sessionId", id!);
    },
    [TOKEN, sessionId],
  );
  return { paths, pathId, sessionId, calendar };
}
