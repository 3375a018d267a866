// What every admin screen's browser test sets up first: the lists a signed-in page reads,
// answered empty, and the admin's session token in the page's storage.
import { context, fake } from "./harness";

export const ADMIN = { id: "a1", name: "Ada", display_name: "Ada Admin", username: "ada", has_app_access: true };

export async function serveAdminPages(token: string): Promise<void> {
  fake.on("GET", "/api/conversations/general", { json: { id: "gen-1", title: "Pelloch", kind: "general" } });
  fake.on("GET", /^\/api\/conversations\//, { json: [] });
  fake.on("GET", /^\/api\/(communities|dms\/conversations|pursuits)/, { json: [] });
  fake.on("GET", "/api/lp4/paths", { json: { paths: [] } });
  await context.addInitScript((t) => {
    const key = `orrivale_session_token:${location.origin}`;
    if (!localStorage.getItem(key)) localStorage.setItem(key, t);
  }, token);
}
