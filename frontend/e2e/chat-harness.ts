// The chat tests' shared set-up: the fake service's conversations, a signed-in user, a fresh page
// for each test, and the chat fixture page opened at an in-app address.
import type { Page } from "playwright-core";
import { beforeEach } from "vitest";
// @ts-expect-error plain JavaScript module of the fake service
import { installConversations } from "../../tests/fake-service/conversations.mjs";
import { context, fake } from "./harness";

export interface ChatTurn {
  body: Record<string, unknown>;
  send(event: unknown): void;
  storeReply(content?: string): { id: string };
  done(): void;
}

export interface ChatService {
  addConversation(fields: Record<string, unknown>): { memory_private?: boolean };
  addMessage(conversationId: string, role: string, content: string, fields?: Record<string, unknown>): { id: string };
  nextTurn(): Promise<ChatTurn>;
  messages: Map<string, Array<{ id: string; role: string; content: string }>>;
  conversations: Map<string, { id: string; memory_private?: boolean }>;
}

export const CHAT_USER = { id: "u1", name: "Ada Example", email: "ada@example.com", has_app_access: true };

/** Before each test: the conversations, the user "u1" signed in with `token`, a new page. */
export function useChatSession(token: string): { readonly service: ChatService; readonly page: Page } {
  const state = {} as { service: ChatService; page: Page };
  beforeEach(async () => {
    state.service = installConversations(fake);
    fake.signIn({ token, user: CHAT_USER });
    await context.addInitScript((t) => {
      localStorage.setItem("orrivale_user_id", "u1");
      localStorage.setItem(`orrivale_session_token:${location.origin}`, t);
    }, token);
    state.page = await context.newPage();
  });
  return state;
}

/** Opens the chat fixture at `at`, with extra query text (a handed-over prompt). */
export async function openChat(page: Page, at: string, extra = ""): Promise<void> {
  await page.goto(`${fake.origin}/__e2e/chat.html?at=${encodeURIComponent(at)}${extra}`);
  await page.waitForFunction(() => document.body.dataset.ready === "1");
}

/** The JSON bodies of the requests the fake saw for a method and path. */
export const requestBodies = (method: string, path: string | RegExp): Array<Record<string, unknown>> =>
  fake.requests(method, path).map((r: { body: string }) => JSON.parse(r.body || "{}") as Record<string, unknown>);
