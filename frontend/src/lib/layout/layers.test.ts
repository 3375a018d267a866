// @vitest-environment node
import { describe, expect, it } from "vitest";
import { accountDisplayName, accountHandle, accountMenuLabel, xpLockup } from "./account";
import { previewKind, previewText, TEXT_PREVIEW_CHARS } from "../stores/file-preview";
import { isIssueShortcut, readReportContext, reportRoute, type ShortcutKeys } from "./issue-report";
import { queryOverlayFor, searchWithout, workspacePath } from "./query-overlays";
import { higherStatus, jumpFor, nextStep, pageKindOf } from "../stores/new-look";
import { moveKey, workRows } from "./work-rows";

describe("the account menu's texts", () => {
  it.each([
    [{ display_name: "Ada L.", name: "Ada", username: "ada" }, {}, "Ada L."],
    [{ name: "Ada" }, { username: "ada" }, "Ada"],
    [{}, { username: "ada", x_username: "adax" }, "ada"],
    [{ x_username: "adax" }, {}, "adax"],
    [{ display_name: "   " }, {}, "Account"],
  ])("profile %j over user %j is named %s", (profile, user, name) => {
    expect(accountDisplayName(user, profile)).toBe(name);
  });

  it("shows @username, else the e-mail, else nothing", () => {
    expect(accountHandle({ username: "ada", email: "a@x.test" }, null)).toBe("@ada");
    expect(accountHandle({ email: "a@x.test" }, {})).toBe("a@x.test");
    expect(accountHandle({}, {})).toBeNull();
  });

  it("labels the menu with the level only when the profile has points", () => {
    expect(accountMenuLabel(xpLockup({ level: 4, level_title: "Pathfinder" }))).toBe("Account menu");
    expect(accountMenuLabel(xpLockup({ level: 4, level_title: "Pathfinder", points: 0 }))).toBe(
      "Account menu. Level 4 Pathfinder, 0 XP",
    );
  });

  it("measures progress from the level's start to the next level, clamped", () => {
    expect(xpLockup({ points: 450, level_start_xp: 300, next_level_xp: 600 })?.progress).toBe(50);
    expect(xpLockup({ points: 900, next_level_xp: 600 })?.progress).toBe(100);
    expect(xpLockup({ points: 10 })).toMatchObject({ progress: 100, nextLevelXp: null, level: 1 });
  });
});

describe("the issue-report shortcut", () => {
  const keys = (over: Partial<ShortcutKeys>): ShortcutKeys => ({
    key: "r",
    code: "KeyR",
    ctrlKey: false,
    metaKey: false,
    altKey: false,
    shiftKey: false,
    repeat: false,
    ...over,
  });
  it.each([
    ["Ctrl+R on a Mac", keys({ ctrlKey: true }), true, true],
    ["Ctrl+Cmd+R on a Mac", keys({ ctrlKey: true, metaKey: true }), true, false],
    ["Ctrl+Shift+R on a Mac", keys({ ctrlKey: true, shiftKey: true }), true, false],
    ["Alt+Shift+R on a Mac", keys({ altKey: true, shiftKey: true }), true, false],
    ["Alt+Shift+R elsewhere", keys({ key: "R", altKey: true, shiftKey: true }), false, true],
    ["Alt+Shift+R giving another character", keys({ key: "®", altKey: true, shiftKey: true }), false, true],
    ["Ctrl+Alt+Shift+R elsewhere", keys({ altKey: true, shiftKey: true, ctrlKey: true }), false, false],
    ["Ctrl+R elsewhere (the browser's reload)", keys({ ctrlKey: true }), false, false],
    ["a held Alt+Shift+R", keys({ altKey: true, shiftKey: true, repeat: true }), false, false],
    ["a held Ctrl+R on a Mac", keys({ ctrlKey: true, repeat: true }), true, false],
    ["Alt+Shift+T", keys({ key: "T", code: "KeyT", altKey: true, shiftKey: true }), false, false],
  ])("%s → %s", (_name, event, mac, opens) => {
    expect(isIssueShortcut(event, mac)).toBe(opens);
  });
});

describe("the issue report's context", () => {
  it("keeps the path and the query but leaves out invitations and credentials, cut to 200 characters", () => {
    expect(reportRoute("/social/g1", "?channel=c2&community_invite=abc&i=XYZ&session_token=t")).toBe(
      "/social/g1?channel=c2",
    );
    expect(reportRoute("/chat", "")).toBe("/chat");
    expect(reportRoute(`/${"a".repeat(300)}`, "?x=1")).toHaveLength(200);
  });

  it("falls back value by value when the window cannot be read", () => {
    const hostile = {
      get innerWidth(): number {
        throw new Error("no");
      },
      innerHeight: 10,
      screen: { width: 1920, height: 1080 },
      navigator: {
        get language(): string {
          throw new Error("no");
        },
        onLine: undefined,
      },
      devicePixelRatio: Number.NaN,
    } as unknown as Window;
    expect(readReportContext(hostile)).toMatchObject({
      viewport: "unknown",
      screen: "1920x1080",
      language: "unknown",
      pixel_ratio: 1,
      online: true,
    });
  });
});

describe("the file preview", () => {
  it.each([
    ["report.PDF", "", "pdf"],
    ["x", "application/pdf", "pdf"],
    ["a.png", "image/png", "image"],
    ["logo.svg", "image/svg+xml", "image"],
    ["clip", "video/mp4", "video"],
    ["song", "audio/mpeg", "audio"],
    ["notes", "text/plain; charset=utf-8", "text"],
    ["data", "application/json", "text"],
    ["feed", "application/atom+xml", "text"],
    ["page.html", "", "text"],
    ["script.tsx", "application/octet-stream", "text"],
    ["run.sh", null, "text"],
    ["archive.zip", "application/zip", "other"],
    ["noextension", "", "other"],
  ])("%s (%s) previews as %s", (name, type, kind) => {
    expect(previewKind(name, type)).toBe(kind);
  });

  it("shows the first 500,000 characters of a longer text", async () => {
    const text = "a".repeat(TEXT_PREVIEW_CHARS - 1) + "bc" + "d".repeat(99_999);
    const shown = await previewText(new Blob([text]));
    expect(shown).toHaveLength(TEXT_PREVIEW_CHARS);
    expect(shown.endsWith("ab")).toBe(true);
  });

  it("never cuts a character in half", async () => {
    const shown = await previewText(new Blob(["a".repeat(TEXT_PREVIEW_CHARS - 1) + "😀"]));
    expect(shown).toBe("a".repeat(TEXT_PREVIEW_CHARS - 1));
  });
});

describe("the overlays an address opens", () => {
  const overlay = (path: string, query: string) => queryOverlayFor(path, new URLSearchParams(query))?.kind ?? null;
  it.each([
    ["/chat", "browser=j1&calendar=d1", "calendar"],
    ["/chat", "watch=j1&workspace=w1&owner=u2", "workspace"],
    ["/chat", "calendar=d1&workspace=w1", "calendar"],
    ["/chat", "watch=j1&browser=j2", "browser"],
    ["/chat", "watch=j1", "watch"],
    ["/pursuits/p1", "browser=j1&watch=j2", null],
    ["/pursuits/p1", "calendar=d1", "calendar"],
    ["/chat", "calendar=..%2Fadmin&browser=j1", "browser"],
    ["/chat", "calendar=", null],
  ])("%s?%s opens %s", (path, query, kind) => {
    expect(overlay(path, query)).toBe(kind);
  });

  it("opens a workspace file by its path inside the workspace, and by nothing else", () => {
    const open = (query: string) => queryOverlayFor("/chat", new URLSearchParams(query));
    const file = open("workspace=sources%2Fbrowser-research-0f3a-9c.md&owner=u2")!;
    expect(file).toMatchObject({ kind: "workspace", id: "sources/browser-research-0f3a-9c.md", owner: "u2" });
    expect(open("workspace=reports/q3.pdf&owner=..%2Fx")).toMatchObject({ id: "reports/q3.pdf", owner: undefined });
    // A refused path falls through to the next overlay.
    expect(open("workspace=..%2F..%2Fetc%2Fpasswd&browser=j1")?.kind).toBe("browser");
  });

  it.each([
    ["notes.md", true],
    ["sources/browser-research-0f3a.md", true],
    ["/workspace/sources/a.md", true],
    ["a b/c (1).txt", true],
    ["../secrets.md", false],
    ["sources/../../x", false],
    ["sources/./a.md", false],
    ["/etc/passwd", false],
    ["/workspace/../x", false],
    ["/workspace/", false],
    ["//host/share", false],
    ["sources//a.md", false],
    ["sources\\..\\a.md", false],
    ["a\u0000.md", false],
    ["", false],
    ["x".repeat(1025), false],
  ])("workspace path %j is accepted: %s", (path, ok) => {
    expect(workspacePath(path)).toBe(ok ? path : null);
  });

  it("closing removes only the overlay's own parameters", () => {
    const search = new URLSearchParams("workspace=w1&owner=u2&tab=x&browser=j1");
    const open = queryOverlayFor("/chat", search)!;
    expect(searchWithout(search, open.params)).toBe("?tab=x&browser=j1");
    expect(searchWithout(new URLSearchParams("watch=j"), ["watch"])).toBe("");
  });
});

describe("the shelf's order", () => {
  const pursuits = [{ id: "p1", title: "Sail" }, { id: "p2" }];
  const paths = [
    { id: "l1", goal_text: "Tie knots", next_checkpoint: { id: "c 1" } },
    { id: "l2", display_title: "Stars" },
  ];
  const keys = (order: string[]) => workRows(pursuits, paths, order).map((r) => r.key);

  it("follows the saved order, with entries it does not name before it", () => {
    expect(keys([])).toEqual(["pursuit:p1", "pursuit:p2", "path:l1", "path:l2"]);
    expect(keys(["path:l2", "pursuit:p2", "path:gone"])).toEqual(["pursuit:p1", "path:l1", "path:l2", "pursuit:p2"]);
  });

  it("titles and links each row by its kind", () => {
    const rows = workRows(pursuits, paths, []);
    expect(rows.map((r) => r.title)).toEqual(["Sail", "Untitled", "Tie knots", "Stars"]);
    expect(rows.map((r) => r.href)).toEqual([
      "/pursuits/p1",
      "/pursuits/p2",
      "/learn/v4/l1/session/c%201",
      "/learn/v4/l2",
    ]);
  });

  it.each([
    ["down onto a later row", "a", "c", ["b", "c", "a", "d"]],
    ["up onto an earlier row", "d", "b", ["a", "d", "b", "c"]],
    ["onto its neighbour below", "a", "b", ["b", "a", "c", "d"]],
    ["onto itself", "b", "b", ["a", "b", "c", "d"]],
    ["from outside the list", "x", "b", ["a", "b", "c", "d"]],
  ])("moving %s", (_name, from, to, expected) => {
    expect(moveKey(["a", "b", "c", "d"], from, to)).toEqual(expected);
  });
});

describe("the new-look tour's order", () => {
  it.each([
    ["announce", true, "rail"],
    ["tools", false, "power"],
    ["power", true, "to-group"],
    ["power", false, "start-group"],
    ["to-group", true, "start-group"],
    ["start-group", false, "bye"],
    ["channels", true, "coach"],
    ["coach", true, "bye"],
    ["bye", true, null],
  ] as const)("after %s (has a group: %s) comes %s", (step, hasGroup, next) => {
    expect(nextStep(step, hasGroup)).toBe(next);
  });

  it.each([
    ["column", "integrations", "power"],
    ["column", "group", "channels"],
    ["to-group", "group", "channels"],
    ["coach", "integrations", "coach"],
    ["channels", "integrations", "channels"],
    ["power", "space", "power"],
  ] as const)("at %s, moving to a page of kind %s leads to %s (never back)", (step, kind, expected) => {
    expect(jumpFor(step, kind)).toBe(expected);
  });

  it.each([
    ["/integrations", false, "integrations"],
    ["/", false, "space"],
    ["/chat", false, "space"],
    ["/chat/gen-1", false, "space"],
    ["/chat/dm/d1", true, "other"],
    ["/social/g1", false, "group"],
    ["/social/own", false, "other"],
    ["/social/people", false, "other"],
    ["/pursuits/p1", false, "other"],
  ] as const)("%s is a page of kind %s", (path, messages, kind) => {
    expect(pageKindOf(path, messages, "own")).toBe(kind);
  });

  it("keeps the higher of two statuses, done and skipped ranking alike", () => {
    expect(higherStatus("owed", "seen")).toBe("seen");
    expect(higherStatus("done", "seen")).toBe("done");
    expect(higherStatus("skipped", "done")).toBe("skipped");
    expect(higherStatus(null, "owed")).toBe("owed");
    expect(higherStatus("seen", null)).toBe("seen");
  });
});
