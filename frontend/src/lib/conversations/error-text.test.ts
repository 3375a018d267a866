import { describe, expect, it } from "vitest";
import { COULD_NOT_ANSWER, NEEDS_SIGN_IN, TOO_LONG, turnErrorText } from "./error-text";

describe("error text of a failed turn", () => {
  it.each([
    { name: "plain text stands", failure: "Model overloaded", text: "Model overloaded" },
    { name: "a JSON detail", failure: '{"detail":"Quota reached"}', text: "Quota reached" },
    { name: "a JSON error when there is no detail", failure: '{"error":"Model overloaded"}', text: "Model overloaded" },
    { name: "a JSON message last", failure: '{"message":"Try later"}', text: "Try later" },
    { name: "detail wins over error", failure: '{"error":"second","detail":"first"}', text: "first" },
    {
      name: "a list detail joins its msg fields",
      failure: '{"detail":[{"msg":"one"},{"loc":["body"],"msg":"two"}]}',
      text: "one two",
    },
    { name: "a list detail without msg fields", failure: '{"detail":[{"x":1}]}', text: COULD_NOT_ANSWER },
    { name: "JSON without any of the keys stands as it is", failure: '{"code":7}', text: '{"code":7}' },
    { name: "broken JSON stands as it is", failure: "{oops", text: "{oops" },
    { name: "missing bearer", failure: '{"detail":"Missing bearer token"}', text: NEEDS_SIGN_IN },
    { name: "unauthorized in any case", failure: "UNAUTHORIZED", text: NEEDS_SIGN_IN },
    { name: "a 401 status", failure: "HTTP 401 from upstream", text: NEEDS_SIGN_IN },
    { name: "digits that merely contain 401", failure: "Request 40123 failed", text: "Request 40123 failed" },
    {
      name: "a validation limit",
      failure: '{"detail":[{"msg":"String should have at most 20000 characters"}]}',
      text: TOO_LONG,
    },
    { name: "an empty text", failure: "", text: COULD_NOT_ANSWER },
    { name: "blanks only", failure: "   ", text: COULD_NOT_ANSWER },
    { name: "nothing at all", failure: undefined, text: COULD_NOT_ANSWER },
  ])("$name", ({ failure, text }) => {
    expect(turnErrorText(failure)).toBe(text);
  });
});
