import { beforeEach, describe, expect, it } from "vitest";
import { dmPreviewLine, orderDmConversations, plainPreview, type DmConversation } from "../people/dm-list";
import { layoutClassFor, pageGeometry, shellAttribute, type GeometryInput } from "./geometry";
import { useRevealStore } from "../stores/reveal-store";

describe("layoutClassFor", () => {
  it.each([
    [0, "mobile"],
    [449, "mobile"],
    [450, "tablet"],
    [1023, "tablet"],
    [1024, "desktop"],
    [2560, "desktop"],
  ] as const)("a window %i px wide is %s", (width, expected) => {
    expect(layoutClassFor(width)).toBe(expected);
  });

  it("a tablet reports the desktop shell", () => {
    expect(["mobile", "tablet", "desktop"].map((c) => shellAttribute(c as never))).toEqual([
      "mobile",
      "desktop",
      "desktop",
    ]);
  });
});

const input = (over: Partial<Omit<GeometryInput, "search">> & { at?: string } = {}): GeometryInput => {
  const url = new URL(over.at ?? "/", "http://x");
  return {
    layout: "desktop",
    pathname: url.pathname,
    search: url.searchParams,
    ownSpaceId: "own",
    origin: null,
    generalId: "gen",
    railShown: true,
    yourSpaceEmpty: false,
    columnWidth: 280,
    assistantPanelOpen: false,
    ...over,
  };
};

describe("pageGeometry", () => {
  it.each([
    // at, layout, column, overlay
    ["/social/own", "desktop", "your-space", false],
    ["/social/own", "tablet", "your-space", true],
    ["/social/own", "mobile", "your-space", true],
    ["/chat/gen", "desktop", "your-space", false],
    ["/", "desktop", "your-space", false],
    ["/pursuits/p1", "desktop", "your-space", true],
    ["/learn/v4/l1", "desktop", "your-space", true],
    ["/learn/v4/l1/session/c2", "desktop", "your-space", true],
    ["/chat/other", "desktop", "your-space", true],
    ["/chat/dm/d1", "desktop", "messages", false],
    ["/chat?filter=people", "desktop", "messages", false],
    ["/chat?filter=people", "tablet", "messages", true],
    ["/chat/dm/d1", "mobile", "messages", true],
    ["/social/g7", "desktop", null, false],
    ["/social/g7", "mobile", null, false],
  ] as const)("%s on %s: column %s, overlaying %s", (at, layout, column, overlay) => {
    const g = pageGeometry(input({ at, layout }));
    expect([g.column, g.overlay]).toEqual([column, overlay]);
  });

  it("an empty your-space column overlays on desktop, and a filled one pushes again", () => {
    expect(pageGeometry(input({ at: "/integrations", yourSpaceEmpty: true })).overlay).toBe(true);
    expect(pageGeometry(input({ at: "/integrations", yourSpaceEmpty: false })).overlay).toBe(false);
    // The messages column does not depend on the your-space lists.
    expect(pageGeometry(input({ at: "/chat/dm/d1", yourSpaceEmpty: true })).overlay).toBe(false);
  });

  it("a pursuit opened from a group belongs to that group while its page is open", () => {
    const origin = { sessionId: "p1", groupId: "g7" };
    expect(pageGeometry(input({ at: "/pursuits/p1", origin })).column).toBeNull();
    expect(pageGeometry(input({ at: "/pursuits/p2", origin })).column).toBe("your-space");
    expect(pageGeometry(input({ at: "/pursuits/p1", origin: { sessionId: "p1", groupId: "own" } })).column).toBe(
      "your-space",
    );
  });

  it.each([
    ["pushing column", input({ at: "/" }), 72 + 280],
    ["pushing column without a rail", input({ at: "/", railShown: false }), 280],
    ["overlaying column", input({ at: "/pursuits/p1" }), 0],
    ["another group's page", input({ at: "/social/g7" }), 72],
    ["another group's page without a rail", input({ at: "/social/g7", railShown: false }), 0],
    ["assistant panel on desktop", input({ at: "/", assistantPanelOpen: true }), 72 + 280 + 420],
    ["assistant panel on desktop, overlaying", input({ at: "/pursuits/p1", assistantPanelOpen: true }), 420],
    ["assistant panel on a tablet", input({ at: "/social/g7", layout: "tablet", assistantPanelOpen: true }), 72],
  ])("content inset with a %s", (_name, given, inset) => {
    expect(pageGeometry(given).contentInset).toBe(inset);
  });
});

const dm = (id: string, fields: Partial<DmConversation> = {}): DmConversation => ({ id, ...fields });

describe("orderDmConversations", () => {
  it("puts unread conversations first, then the newest activity", () => {
    const list = [
      dm("old", { last_message_at: "2026-01-01T10:00:00Z" }),
      dm("unread-old", { unread_count: 2, last_message_at: "2026-01-01T09:00:00Z" }),
      dm("new", { last_message_at: "2026-01-03T10:00:00Z" }),
      dm("updated", { updated_at: "2026-01-02T10:00:00Z" }),
      dm("created", { created_at: "2026-01-02T11:00:00Z" }),
      dm("unread-new", { unread_count: 1, last_message_at: "2026-01-02T09:00:00Z" }),
      dm("timeless"),
    ];
    expect(orderDmConversations(list).map((c) => c.id)).toEqual([
      "unread-new",
      "unread-old",
      "new",
      "created",
      "updated",
      "old",
      "timeless",
    ]);
  });

  it("prefers the last message's time over a later update", () => {
    const list = [
      dm("a", { last_message_at: "2026-01-01T00:00:00Z", updated_at: "2026-02-01T00:00:00Z" }),
      dm("b", { last_message_at: "2026-01-15T00:00:00Z" }),
    ];
    expect(orderDmConversations(list).map((c) => c.id)).toEqual(["b", "a"]);
  });
});

describe("the preview line", () => {
  it.each([
    ["**bold** and _soft_ and `code`", "bold and soft and code"],
    ["see [the notes](https://example.test/n)  now", "see the notes now"],
    ["line one\n\n  line   two\ttabbed", "line one line two tabbed"],
    ["> quoted\n- item", "quoted item"],
    ["snake_case_name stays", "snake_case_name stays"],
  ])("%j reads %j", (body, expected) => {
    expect(plainPreview(body)).toBe(expected);
  });

  it('starts with "You: " only for the user\'s own last message', () => {
    const mine = dm("d", { last_message: { sender_id: "me", body: "hi  there" } });
    const theirs = dm("d", { last_message: { sender_id: "them", body: "hello" } });
    expect(dmPreviewLine(mine, "me")).toBe("You: hi there");
    expect(dmPreviewLine(theirs, "me")).toBe("hello");
    expect(dmPreviewLine(dm("d"), "me")).toBe("");
  });
});

describe("the reveal store", () => {
  beforeEach(() => useRevealStore.getState().hide());

  it("a page change hides the columns unless the reveal was asked to survive it, once", () => {
    const s = () => useRevealStore.getState();
    s().reveal();
    s().pageChanged();
    expect(s().revealed).toBe(false);
    s().revealAfterNav();
    s().pageChanged();
    expect(s().revealed).toBe(true);
    s().pageChanged();
    expect(s().revealed).toBe(false);
  });
});
