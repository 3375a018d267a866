import { describe, expect, it } from "vitest";
import { routeTemplate, workflowOf } from "./route-template";
import { tracesSampleRate } from "./telemetry-config";

describe("route templates", () => {
  it.each([
    ["/api/communities/abc1/posts/42", "/api/communities/:id/posts/:number"],
    ["/api/communities/Design/posts", "/api/communities/:id/posts"],
    ["/api/communities/design-club", "/api/communities/design-club"],
    ["/api/captures/recent", "/api/captures/recent"],
    ["/api/pursuits/0f8c2b1e-1111-4222-8333-944445555666/steps", "/api/pursuits/:id/steps"],
    ["/api/lp4/paths/deadbeefdeadbeef", "/api/lp4/paths/:id"],
    ["/api/notes/deadbeefdeadbee", "/api/notes/deadbeefdeadbee"],
    [`/api/shared/${"x".repeat(49)}`, "/api/shared/:id"],
    ["/api/conversations/c_7/messages", "/api/conversations/:id/messages"],
    ["/", "/"],
  ])("%s → %s", (path, template) => expect(routeTemplate(path)).toBe(template));

  it.each([
    ["/", "health"],
    ["/health", "health"],
    ["/api/", "api"],
    ["/api/user-profile/location", "user_profile"],
    ["/assets/main.js", "app"],
  ])("the workflow of %s is %s", (path, workflow) => expect(workflowOf(path)).toBe(workflow));

  it.each([
    [undefined, 1],
    ["0.25", 0.25],
    ["0", 0],
    ["2", 1],
    ["-0.1", 1],
    ["often", 1],
  ])("a sample rate of %j gives %d", (raw, rate) => expect(tracesSampleRate(raw)).toBe(rate));
});
