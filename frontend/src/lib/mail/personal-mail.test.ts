import { describe, expect, it } from "vitest";
import { addressPart, draftProblem, messageBody, parseMailThread, replyTo } from "./personal-mail";

const message = (fields: Record<string, unknown>) =>
  parseMailThread({ messages: [{ message_id: "m1", from: "", to: [], ...fields }] }).messages[0]!;

describe("replying", () => {
  it.each<[string, Record<string, unknown>, string]>([
    [
      "the user's own message goes to its first recipient",
      { from: "Ada <ADA@mail.example>", to: ["bo@x.example", "cy@x.example"] },
      "bo@x.example",
    ],
    [
      "another's goes to its first reply-to",
      { from: "Bo <bo@x.example>", reply_to: ["Desk <desk@x.example>"] },
      "desk@x.example",
    ],
    ["else to the sender's address", { from: "Bo <bo@x.example>" }, "bo@x.example"],
    ["a sender without brackets is taken whole", { from: " bo@x.example " }, "bo@x.example"],
  ])("%s", (_, fields, to) => {
    const reply = replyTo(message(fields), "Plans", "ada@mail.example");
    expect(reply.to).toBe(to);
    expect(reply.reply_to_message_id).toBe("m1");
    expect(reply.text).toBe("");
  });

  it.each([
    ["Plans", "Re: Plans"],
    ["RE: Plans", "RE: Plans"],
    ["re:plans", "re:plans"],
    ["Reply needed", "Re: Reply needed"],
    ["", "Re: "],
  ])("subject %j becomes %j", (subject, expected) => {
    expect(replyTo(message({ from: "bo@x.example" }), subject, null).subject).toBe(expected);
  });

  it("without a known own address a message is never taken as the user's", () => {
    expect(replyTo(message({ from: "ada@mail.example", to: ["bo@x.example"] }), "x", null).to).toBe("ada@mail.example");
  });
});

describe("message text and draft checks", () => {
  it("shows the text, else the preview, else says there is none", () => {
    expect(messageBody(message({ text: "Hello", preview: "Hel" }))).toBe("Hello");
    expect(messageBody(message({ text: "  ", preview: "Hel" }))).toBe("Hel");
    expect(messageBody(message({}))).toBe("This email has no text content.");
  });

  it.each([
    [{ to: "bo@x.example", subject: "Hi", text: "Yes" }, null],
    [{ to: "not an address", subject: "", text: "" }, "Enter one email address."],
    [{ to: "a@b.example, c@d.example", subject: "", text: "" }, "Enter one email address."],
    [{ to: "bo@x.example", subject: "s".repeat(201), text: "" }, "That subject is too long."],
    [{ to: "bo@x.example", subject: "", text: "t".repeat(12_001) }, "That message is too long."],
  ])("%j: %s", (fields, problem) => {
    expect(draftProblem(fields)).toBe(problem);
  });

  it("takes the address inside angle brackets", () => {
    expect(addressPart("Ada Example <ada@mail.example>")).toBe("ada@mail.example");
  });
});
