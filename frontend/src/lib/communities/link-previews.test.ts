import { describe, expect, it } from "vitest";
import { emojiRuns } from "./emoji-text";
import { bodyWithoutLink, previewedLinkIn } from "./link-previews";

const APP = "https://app.example.org";
const GROUP = "0f8fad5b-d9cb-469f-a165-70867728950e";

describe("the link a message previews", () => {
  it.each([
    ["a plain address, trailing punctuation off", "Look: https://example.com/a?b=1).", "https://example.com/a?b=1"],
    ["a www. address gets https://", "see www.example.org, now", "https://www.example.org"],
    ["the first link wins", "https://one.example/x and https://two.example/y", "https://one.example/x"],
    [
      "a link inside an inline code span is not one",
      "run `curl https://in.code/x` then https://out.example",
      "https://out.example",
    ],
    [
      "a link inside a fenced block is not one",
      "```\nhttps://in.code/x\n```\nand https://after.example",
      "https://after.example",
    ],
    ["a host without a dot is none", "http://localhost:5173/x", null],
    [
      "a group link is a card of its own, not a preview",
      `${APP}/social/${GROUP} then https://b.example`,
      "https://b.example",
    ],
    ["a web address inside a word is none", "mailto:someone@www.example.org", null],
    ["a lone backtick still leaves the link", "it's `odd https://x.example", "https://x.example"],
  ])("%s", (_name, text, url) => {
    expect(previewedLinkIn(text, [APP])?.url ?? null).toBe(url);
  });

  it.each([
    ["Look at https://example.com/a today", "Look at today"],
    ["https://example.com/a", ""],
    ["Intro\nhttps://example.com/a\nOutro", "Intro\nOutro"],
    ["End: https://example.com/a.", "End: ."],
  ])("the shown body of %j leaves the link out", (body, shown) => {
    expect(bodyWithoutLink(body, previewedLinkIn(body, [APP])!)).toBe(shown);
  });
});

describe("custom emoji in text", () => {
  const own = [{ name: "party", url: "/api/media/party.png" }];
  const place = [
    { name: "party", url: "/api/media/other.png" },
    { name: "wave", url: "/api/media/wave.png" },
    { name: "track", url: "https://tracker.example/pixel.png" },
  ];
  it("shows known names as pictures (the message's own first), everything else as text", () => {
    const runs = emojiRuns("Hi :wave: :party::nope: :track: end", own, place);
    expect(runs.map((r) => ("src" in r ? `[${r.name}:${new URL(r.src).pathname}]` : r.text))).toEqual([
      "Hi ",
      "[wave:/api/media/wave.png]",
      " ",
      "[party:/api/media/party.png]",
      ":nope: :track: end",
    ]);
  });
});
