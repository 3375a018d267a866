import { execFileSync } from "node:child_process";
import { resolve } from "node:path";
import { describe, expect, it } from "vitest";
import { channelRefQueryAt, decodeChannelRefs, encodeChannelRefs } from "./channel-refs";
import {
  EMOJI_CATALOG,
  EMOJI_CATEGORIES,
  emojiForShortcode,
  emojiQueryAt,
  insertAtQuery,
  normalizeCustomEmojiName,
  searchEmoji,
  suggestEmoji,
} from "./emoji";
import {
  insertMention,
  mentionCandidates,
  mentionQueryAt,
  mentionsMe,
  rankMentions,
  splitMentions,
  type MentionMember,
} from "./mentions";

describe("the emoji catalogue", () => {
  it("has the thirteen categories in order, every one filled, and each emoji once", () => {
    expect(EMOJI_CATEGORIES).toEqual([
      "Smileys",
      "Gestures",
      "People",
      "Hearts",
      "Celebration",
      "Mind & ideas",
      "Animals & nature",
      "Food",
      "Activities",
      "Travel & places",
      "Objects",
      "Symbols",
      "Flags",
    ]);
    const seen = new Set(EMOJI_CATALOG.map((e) => e.emoji));
    expect(seen.size).toBe(EMOJI_CATALOG.length);
    for (const category of EMOJI_CATEGORIES) expect(EMOJI_CATALOG.some((e) => e.category === category)).toBe(true);
    expect(EMOJI_CATALOG.find((e) => e.emoji === "👍")?.category).toBe("Gestures");
    expect(EMOJI_CATALOG.find((e) => e.emoji === "🧠")?.category).toBe("Mind & ideas");
    expect(EMOJI_CATALOG.find((e) => e.emoji === "🎉")?.category).toBe("Celebration");
  });

  it("is what the generator writes from the data packages", () => {
    const tool = resolve(import.meta.dirname, "../../../tools/emoji-catalog.mjs");
    expect(() => execFileSync(process.execPath, [tool, "--check"], { stdio: "pipe" })).not.toThrow();
  });
});

describe("emoji text rules", () => {
  const custom = [
    { name: "partyparrot", image_url: "https://x/p.gif" },
    { name: "smolcat", image_url: "https://x/c.png" },
  ];

  it.each([
    ["grinning_face", "😀"],
    [":thumbs_up:", "👍"],
    ["  FIRE ", "🔥"],
    ["nothing_like_this", null],
  ])("shortcode %j is %j", (name, emoji) => {
    expect(emojiForShortcode(name)).toBe(emoji);
  });

  it("a keyword shared by many emoji names the one listing it earliest", () => {
    // "smile" is listed early by several faces; the winner lists it no later than any other.
    const winner = emojiForShortcode("smile")!;
    const position = (e: string) => EMOJI_CATALOG.find((x) => x.emoji === e)!.keywords.indexOf("smile");
    for (const entry of EMOJI_CATALOG) {
      const at = entry.keywords.indexOf("smile");
      if (at >= 0) expect(position(winner)).toBeLessThanOrEqual(at);
    }
  });

  it("search finds custom names first, then keywords and category labels", () => {
    const results = searchEmoji(":SMOL:", custom);
    expect(results[0]).toEqual({ kind: "custom", emoji: custom[1] });
    expect(searchEmoji("hearts").some((r) => r.kind === "catalog" && r.emoji.emoji === "🫠")).toBe(false);
    const byCategory = searchEmoji("mind & ideas");
    expect(byCategory.length).toBeGreaterThan(5);
    expect(searchEmoji("  ")).toEqual([]);
  });

  it("suggests at most six, exact before prefix before inner match", () => {
    const sm = suggestEmoji("sm");
    expect(sm).toHaveLength(6);
    for (const s of sm) expect(s.kind === "catalog" && s.keyword.startsWith("sm")).toBe(true);
    expect(suggestEmoji("fire")[0]).toMatchObject({ kind: "catalog", emoji: "🔥", keyword: "fire" });
    expect(suggestEmoji("partyparrot", 6, ["partyparrot"])[0]).toEqual({
      kind: "custom",
      name: "partyparrot",
      insert: ":partyparrot:",
    });
    // An exact keyword beats a custom name that only contains the query.
    const parrot = suggestEmoji("parrot", 6, ["partyparrot"]);
    expect(parrot[0]).toMatchObject({ kind: "catalog", emoji: "🦜" });
    expect(parrot.findIndex((s) => s.kind === "custom")).toBeGreaterThan(0);
  });

  it.each([
    [":sm", 3, { start: 0, query: "sm" }],
    ["hi :Sm", 6, { start: 3, query: "sm" }],
    ["hi:sm", 5, null],
    ["a :s", 4, null],
    ["a :sm ile", 5, { start: 2, query: "sm" }],
  ])("shortcode query in %j at %i", (text, caret, query) => {
    expect(emojiQueryAt(text, caret)).toEqual(query);
  });

  it("inserts with one blank and the caret after it", () => {
    expect(insertAtQuery("hi :sm", 3, 6, "😄")).toEqual({ text: "hi 😄 ", caret: 6 });
    expect(insertAtQuery("hi :sm there", 3, 6, "😄")).toEqual({ text: "hi 😄 there", caret: 6 });
  });

  it.each([
    ["  :Party Parrot: ", "party_parrot"],
    ["::x::", "x"],
  ])("custom name %j is %j", (typed, name) => {
    expect(normalizeCustomEmojiName(typed)).toBe(name);
  });
});

describe("mentions", () => {
  const members: MentionMember[] = [
    { user_id: "me", username: "viewer", display_name: "Me Myself" },
    { user_id: "u1", username: "alice", display_name: "Alice Arden" },
    { user_id: "u2", username: null, display_name: "Al Green" },
    { user_id: "u3", username: null, display_name: "Al-Green" },
    { user_id: "u4", username: null, display_name: "Bob Al" },
    { user_id: "u5", username: "malcolm", display_name: "Malcolm X" },
    { user_id: "u6", username: null, display_name: "Alice" },
    { user_id: "u7", username: "ALICE", display_name: "Other Alice" },
    { user_id: "u8", username: "gone", display_name: "Gone", status: "left" },
    { user_id: "u9", username: null, display_name: "Albert Z" },
  ];

  it("offers active members once each, leaving out clashing derived handles and the viewer", () => {
    const candidates = mentionCandidates(members, "me");
    expect(candidates.map((c) => c.handle)).toEqual(["alice", "BobAl", "malcolm", "AlbertZ"]);
    expect(candidates.find((c) => c.handle === "BobAl")?.derived).toBe(true);
  });

  it("ranks handle prefixes, then name prefixes, then inner matches, three at most", () => {
    const candidates = mentionCandidates(members, "me");
    expect(rankMentions(candidates, "al").map((c) => c.handle)).toEqual(["alice", "AlbertZ", "BobAl"]);
    expect(rankMentions(candidates, "al", 5).map((c) => c.handle)).toEqual(["alice", "AlbertZ", "BobAl", "malcolm"]);
    expect(rankMentions(candidates, "").map((c) => c.handle)).toEqual(["alice", "BobAl", "malcolm"]);
  });

  it.each([
    ["hi @Al", 6, { start: 3, query: "al" }],
    ["@", 1, { start: 0, query: "" }],
    ["mail ann@ex", 11, null],
    ["@@al", 4, null],
    ["(@bo", 4, { start: 1, query: "bo" }],
  ])("query in %j at %i", (text, caret, query) => {
    expect(mentionQueryAt(text, caret)).toEqual(query);
  });

  it.each([
    ["hey @ann and @bo_b!", ["text:hey ", "mention:ann", "text: and ", "mention:bo_b", "text:!"]],
    ["mail me at ann@example.com", ["text:mail me at ann@example.com"]],
    ["@a@b", ["mention:a", "text:@b"]],
    ["@" + "x".repeat(31), ["text:@" + "x".repeat(31)]],
  ])("splits %j", (text, parts) => {
    expect(splitMentions(text).map((p) => (p.kind === "mention" ? `mention:${p.handle}` : `text:${p.text}`))).toEqual(
      parts,
    );
  });

  it.each([
    { content: "thanks @Ann_B", sender: "u1", groupWide: false, mentions: true },
    { content: "thanks @annb", sender: "u1", groupWide: false, mentions: true },
    { content: "thanks @AnnBee", sender: "u1", groupWide: false, mentions: true },
    { content: "mail me at ann_b@example.com", sender: "u1", groupWide: false, mentions: false },
    { content: "@ann_b note to self", sender: "me", groupWide: false, mentions: false },
    { content: "@everyone look", sender: "u1", groupWide: false, mentions: false },
    { content: "@everyone look", sender: "u1", groupWide: true, mentions: true },
    { content: "@channel", sender: "u1", groupWide: true, mentions: true },
  ])("$content from $sender mentions me: $mentions", ({ content, sender, groupWide, mentions }) => {
    const viewer = { id: "me", orrivale_username: "ann_b", username: "annb", name: "Ann Bee" };
    expect(mentionsMe({ sender_id: sender, content }, viewer, groupWide)).toBe(mentions);
  });

  it("inserts the handle with one blank", () => {
    const candidate = { userId: "u1", handle: "alice", displayName: "Alice", avatarUrl: null, derived: false };
    expect(insertMention("hi @al", { start: 3, query: "al" }, candidate)).toEqual({ text: "hi @alice ", caret: 10 });
    expect(insertMention("hi @al there", { start: 3, query: "al" }, candidate)).toEqual({
      text: "hi @alice there",
      caret: 10,
    });
  });
});

describe("channel references", () => {
  const general = { id: "11111111-1111-4111-8111-111111111111", name: "general" };
  const generalChat = { id: "22222222-2222-4222-8222-222222222222", name: "general-chat" };
  const other = { id: "33333333-3333-4333-8333-333333333333", name: "General" };

  it.each([
    ["see #general", `see <#${general.id}>`],
    ["see #General.", `see <#${general.id}>.`],
    ["see #general-chat", `see <#${generalChat.id}>`],
    ["see #general-chatter", "see #general-chatter"],
    ["see #generalx", "see #generalx"],
    ["a#general", "a#general"],
  ])("%j is sent as %j", (text, sent) => {
    expect(encodeChannelRefs(text, [general, generalChat])).toBe(sent);
  });

  it("a picked channel wins for its name; markup reads as names again", () => {
    expect(encodeChannelRefs("#general", [general, other], { general: other.id })).toBe(`<#${other.id}>`);
    const unknown = "44444444-4444-4444-8444-444444444444";
    expect(decodeChannelRefs(`<#${general.id}> and <#${unknown}>`, [general])).toBe(`#general and <#${unknown}>`);
  });

  it.each([
    ["go #gen", 7, { start: 3, query: "gen" }],
    ["go #", 4, { start: 3, query: "" }],
    ["a#gen", 5, null],
  ])("query in %j", (text, caret, query) => {
    expect(channelRefQueryAt(text, caret)).toEqual(query);
  });
});
