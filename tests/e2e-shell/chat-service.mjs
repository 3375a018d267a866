// The fake service as the chat needs it in the real shell: the user signed in, the event stream
// open, the notification reports taken, and the conversations with the general one in place.
import { installConversations } from "../fake-service/conversations.mjs";

export function installChatService(fake, { token, user }) {
  fake.signIn({ token, user });
  fake.eventStream("/api/events");
  fake.on("POST", "/api/notifications/activity", { status: 204 });
  fake.on("POST", "/api/notifications/seen", { status: 204 });
  const service = installConversations(fake, { userId: user.id });
  service.addConversation({ id: "general", kind: "general", title: "Pelloch" });
  return service;
}
