import { describe, expect, it } from "vitest";
import { cleanPhoneDraft, displayPhone, phoneDraftState } from "./phone";

describe("displayPhone", () => {
  it.each([
    ["+4915123456789", "+49 151 234 567 89"],
    ["+12025550123", "+1 202 555 0123"],
    ["+353861234567", "+353 861 234 567"],
    ["+447911123456", "+44 791 112 3456"],
    ["+8801712345678", "+880 171 234 5678"],
    ["+3361234", "+33 612 34"],
    ["+331234", "+33 1234"],
    ["+49", "+49"],
    ["+999123456", "+999123456"],
  ])("shows %s as %s", (stored, shown) => {
    expect(displayPhone(stored)).toBe(shown);
  });
});

describe("phoneDraftState", () => {
  it.each([
    ["", "empty"],
    ["+", "empty"],
    ["+49", "empty"],
    ["+1", "empty"],
    ["+4915123456789", "complete"],
    ["+1234567", "complete"],
    ["+123456", "incomplete"],
    ["+1234567890123456", "incomplete"],
    ["+0123456789", "incomplete"],
    ["4915123456789", "incomplete"],
    ["+49 151 2345", "incomplete"],
  ])("%j is %s", (draft, state) => {
    expect(phoneDraftState(draft)).toBe(state);
  });
});

describe("cleanPhoneDraft", () => {
  it.each([
    [" +49 (151) 234-567 ", "+49151234567"],
    ["0151", "+0151"],
    ["", ""],
    ["+", "+"],
  ])("keeps %j as %j", (typed, kept) => {
    expect(cleanPhoneDraft(typed)).toBe(kept);
  });
});
