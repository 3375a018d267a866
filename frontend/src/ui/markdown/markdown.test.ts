import { describe, expect, it } from "vitest";
import { splitFences } from "../../lib/shared/code-regions";
import { languageDisplayName, normalizeLanguage } from "./languages";
import { isPlainText } from "./plain-text";
import { prepareMath } from "./prepare-math";
import {
  expandReferences,
  firstReferenceLink,
  hasRichReference,
  parseReferenceLink,
  referencePreview,
  referenceRoute,
  referenceUrlTransform,
} from "./references";
import { revealStep, wordsPerTick } from "./reveal";
import { repairStreamingMarkdown } from "./streaming-repair";

describe("prepareMath", () => {
  it.each([
    ["two prices stay text", "It costs $5 or $10.", "It costs \\$5 or \\$10."],
    ["a formula opens", "So $x^2$ grows.", "So $x^2$ grows."],
    [
      "prices before a formula stay text",
      "It costs $5 or $10, and $x^2$ grows.",
      "It costs \\$5 or \\$10, and $x^2$ grows.",
    ],
    ["a price on the line before a formula", "Pay $3 now.\nThen $y$ later.", "Pay \\$3 now.\nThen $y$ later."],
    ["a formula after a price", "$x$ costs $5", "$x$ costs \\$5"],
    ["a formula that starts with a digit", "so $2x + 1$ is odd", "so $2x + 1$ is odd"],
    ["a dollar before a blank is left alone", "Pay $ 5 now", "Pay $ 5 now"],
    ["a closer before a digit does not close", "$a$5 and more", "\\$a\\$5 and more"],
    ["a closer after a blank does not close", "$a $ b", "\\$a $ b"],
    ["no formula across a blank line", "$a\n\nb$", "\\$a\n\nb$"],
    ["one across a single newline", "$a\nb$", "$a\nb$"],
    ["an escaped dollar is kept", "\\$5 and $6", "\\$5 and \\$6"],
    ["dollars in a code span are untouched", "run `echo $HOME` for $5", "run `echo $HOME` for \\$5"],
    ["a double run skips to its closer", "$$a$b$$ then $1", "$$a$b$$ then \\$1"],
    ["\\( \\) become single dollars", "where \\(x+1\\) holds", "where $x+1$ holds"],
    ["\\[ \\] become a display formula", "\\[x^2\\]", "$$\nx^2\n$$"],
    ["a one-line display formula gets three lines", "  $$E=mc^2$$  ", "  $$\nE=mc^2\n$$"],
    ["a form feed is a \\f again", "$\frac{1}{2}$", "$\\frac{1}{2}$"],
    ["a tab before a letter is a \\t again", "$\theta$", "$\\theta$"],
    ["a tab between columns stays a tab", "a\t1", "a\t1"],
  ])("%s", (_name, text, prepared) => {
    expect(prepareMath(text)).toBe(prepared);
  });

  it("leaves fenced code alone, tabs and dollars included", () => {
    const text = 'Costs $5\n```go\n\tfmt.Println("$5")\n```\nand $6\n~~~~\n$x\n~~~\n~~~~\nend $7';
    expect(prepareMath(text)).toBe(
      'Costs \\$5\n```go\n\tfmt.Println("$5")\n```\nand \\$6\n~~~~\n$x\n~~~\n~~~~\nend \\$7',
    );
  });

  it("an unclosed fence runs to the end", () => {
    expect(splitFences("a $1\n```\n$2").map((s) => s.code)).toEqual([false, true]);
    expect(prepareMath("a $1\n```\n$2")).toBe("a \\$1\n```\n$2");
  });
});

describe("references", () => {
  it.each([
    ["[[ref:pursuit:p1|Trip]]", "[Trip](<orrivale-ref:pursuit:p1>)"],
    ["[[ref:capture: c 1 ]]", "[Capture](<orrivale-ref:capture:c 1>)"],
    ["[[ref:path_v4:abc|A [b] \\c]]", "[[ref:path_v4:abc|A [b] \\c]]"],
    ["[[ref:path_v4:abc|A \\c]]", "[A \\\\c](<orrivale-ref:path_v4:abc>)"],
    ["[[ref:mystery:x|What]]", "[[ref:mystery:x|What]]"],
    ["[[ref:pursuit: |Empty]]", "[[ref:pursuit: |Empty]]"],
    ["[[ref:artifact:a1]]", "[Interactive](<orrivale-ref:artifact:a1>)"],
  ])("markup %j expands to %j", (text, expanded) => {
    expect(expandReferences(text)).toBe(expanded);
  });

  it.each([
    ["see /learn/v4/abc.", "see [/learn/v4/abc](/learn/v4/abc)."],
    ["/chat/x, then (/captures/y)", "[/chat/x](/chat/x), then (/captures/y)"],
    ["at /social/g1?!", "at [/social/g1](/social/g1)?!"],
    ["not /learnings/x nor a/learn/x", "not /learnings/x nor a/learn/x"],
    ["just /learn/ alone", "just /learn/ alone"],
    ["code `cd /learn/x` stays", "code `cd /learn/x` stays"],
    ["```\ncd /learn/x\n```\n/chat/y", "```\ncd /learn/x\n```\n[/chat/y](/chat/y)"],
  ])("bare paths in %j", (text, expanded) => {
    expect(expandReferences(text)).toBe(expanded);
  });

  it.each([
    ["path_v4", "a b", "/learn/v4/a%20b"],
    ["path_v1", "p", "/learn/p"],
    ["checkpoint_v4", "p1/c/2", "/learn/v4/p1/session/c%2F2"],
    ["checkpoint_v3", "p1/c2", "/learn/p1/checkpoint/c2"],
    ["checkpoint_v3", "p1", null],
    ["capture", "k", "/captures/k"],
    ["orrivale", "o", "/orrivales/o"],
    ["pursuit", "p?x", "/pursuits/p%3Fx"],
    ["voice_session", "v", null],
    ["nope", "x", null],
  ])("route of %s:%s is %s", (type, id, route) => {
    expect(referenceRoute(type, id)).toBe(route);
  });

  it("parses reference links and passes them through the URL transform", () => {
    expect(parseReferenceLink("orrivale-ref:pursuit:p:1")).toEqual({ type: "pursuit", id: "p:1" });
    expect(parseReferenceLink("orrivale-ref:nope:1")).toBeNull();
    expect(parseReferenceLink("orrivale-ref:pursuit:")).toBeNull();
    expect(parseReferenceLink("https://x")).toBeNull();
    expect(referenceUrlTransform("orrivale-ref:pursuit:p1")).toBe("orrivale-ref:pursuit:p1");
    expect(referenceUrlTransform("javascript:alert(1)")).toBe("");
    expect(referenceUrlTransform("https://example.org/a")).toBe("https://example.org/a");
  });

  // Only a URL that begins with the reference scheme is let through untouched; one that merely
  // carries it further on is an ordinary URL and gets the safe default, whatever it starts with.
  it.each([
    ["javascript:alert(1)//orrivale-ref:pursuit:p1", ""],
    ["JavaScript:alert(1);orrivale-ref:pursuit:p1", ""],
    ["vbscript:msgbox(1)//orrivale-ref:capture:c", ""],
    ["data:text/html,<script>alert(1)</script>orrivale-ref:pursuit:p", ""],
    ["xorrivale-ref:pursuit:p1", ""],
    ["https://example.org/?next=orrivale-ref:pursuit:p1", "https://example.org/?next=orrivale-ref:pursuit:p1"],
  ])("the URL transform treats %s as an ordinary URL", (url, kept) => {
    expect(referenceUrlTransform(url)).toBe(kept);
    expect(parseReferenceLink(url)).toBeNull();
  });

  it("finds the first routed reference and the rich ones", () => {
    expect(firstReferenceLink("[[ref:artifact:a]] then [[ref:capture:c9]] and [[ref:pursuit:p|P]]")).toEqual({
      route: "/captures/c9",
      label: "Capture",
    });
    expect(firstReferenceLink("nothing")).toBeNull();
    expect(hasRichReference("x [[ref:voice_session:v]]")).toBe(true);
    expect(hasRichReference("x [[ref:capture:c]]")).toBe(false);
  });

  it("previews a message as plain text", () => {
    expect(
      referencePreview("# Plan\nSee [[ref:pursuit:p|Trip]] and [docs](https://x).\n```\ncode\n```\n**done** > ok"),
    ).toBe("Plan See Trip and docs. done ok");
    expect(referencePreview("word ".repeat(50), 12)).toBe("word word wo…");
  });
});

describe("plain-text shortcut", () => {
  it.each([
    ["Hello there, how are you?", true],
    ["Two\n\nparagraphs: 50% off & more (really).", true],
    ["Emoji 👩‍💻 fine 👍🏽", true],
    ["- a list", false],
    ["1. first", false],
    ["2) second", false],
    ["= rule", false],
    [" leading blank", false],
    ["trailing newline\n", false],
    ["blank before \nnewline", false],
    ["see www.example.org", false],
    ["go https://x", false],
    ["a :smile: face", false],
    ["AT&amp;T", false],
    ["AT&#38;T", false],
    ["*bold*", false],
    ["snake_case", false],
    ["costs $5", false],
    ["<b>hi</b>", false],
    ["", false],
  ])("%j is plain: %s", (text, plain) => {
    expect(isPlainText(text)).toBe(plain);
  });
});

describe("streaming repair", () => {
  it.each([
    ["See [[ref:pursuit:p1|Tr", "See "],
    ["See [docs](https://exa", "See "],
    ["See [do", "See "],
    ["See [docs](https://x) ok", "See [docs](https://x) ok"],
    ["```py\nprint(1)", "```py\nprint(1)\n```"],
    ["Then $$x^2", "Then $$x^2$$"],
    ["$$\n\\int_0^1 x", "$$\n\\int_0^1 x\n$$"],
    ["$$\n\\int_0^1 x\n", "$$\n\\int_0^1 x\n$$"],
    ["Use `npm i", "Use `npm i`"],
    ["Very **bold", "Very **bold**"],
    ["```\na**b\n```\nc", "```\na**b\n```\nc"],
    ["`a**` then **b", "`a**` then **b**"],
  ])("%j shows as %j", (prefix, repaired) => {
    expect(repairStreamingMarkdown(prefix)).toBe(repaired);
  });
});

describe("reveal", () => {
  it.each([
    [0, 1],
    [100, 1],
    [360, 2],
    [2400, 10],
  ])("%i characters behind: %i words a tick", (remaining, words) => {
    expect(wordsPerTick(remaining)).toBe(words);
  });

  it("reveals whole words and starts over when the text was replaced", () => {
    expect(revealStep("", "Hello brave world")).toBe("Hello");
    expect(revealStep("Hello", "Hello brave world")).toBe("Hello brave");
    expect(revealStep("Hello brave", "Goodbye now")).toBe("Goodbye");
    expect(revealStep("All", "All")).toBe("All");
  });
});

describe("languages", () => {
  it.each([
    ["  Language-PY ", "python", "Python"],
    ["c#", "csharp", "C#"],
    ["console", "shell-session", "Shell session"],
    ["txt", "text", "Code"],
    ["", "text", "Code"],
    ["html", "markup", "HTML"],
    ["sh", "bash", "Bash"],
    ["objective-c", "objectivec", "Objective-C"],
    ["visual-basic", "visual-basic", "visual basic"],
  ])("%j is %s, shown as %s", (given, name, shown) => {
    expect(normalizeLanguage(given)).toBe(name);
    expect(languageDisplayName(name)).toBe(shown);
  });
});
