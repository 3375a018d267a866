import { beforeEach, describe, expect, it } from "vitest";
import { badgeText } from "./badges/count-text";
import { daysAgo, formatDateTime, formatMediumDate, formatMonthYear, timeAgo, truncate } from "./dates/date-format";
import { ageAgo, ageIn, initialOf, relativeTime, relativeTimeShort } from "./dates/relative-time";
import { stringHash } from "./avatars/EdAvatar";
import {
  forgetDeadPicture,
  initialHue,
  isDeadPicture,
  pictureCandidates,
  recordDeadPicture,
  requestedPixels,
  sizedVariant,
} from "./avatars/picture-source";
import { applyOtpText, isOtpComplete } from "./fields/otp";
import {
  countryList,
  countryOfNumber,
  formatPhone,
  isValidPhone,
  normalisePhone,
  searchCountries,
  withCountry,
} from "./phone/phone-number";
import { placeAtPoint, placeBesideRow } from "./overlays/placement";
import { currentSection, tickWidth } from "./small/scroll-rail";
import { suggestTags } from "./WaypointEditor";
import { splitMentions } from "./MentionText";
import { DEAD_PICTURES_KEY } from "../lib/keys/storage-keys";

const NOW = Date.UTC(2026, 2, 20, 12, 0, 0);
const MIN = 60_000;
const HOUR = 60 * MIN;
const DAY = 24 * HOUR;
const N = "\u202f";

describe("relative times", () => {
  it.each([
    [0, "Just now", "Now"],
    [59_999, "Just now", "Now"],
    [MIN, `1m${N}ago`, "1m"],
    [59 * MIN + 59_000, `59m${N}ago`, "59m"],
    [HOUR, `1h${N}ago`, "1h"],
    [23 * HOUR, `23h${N}ago`, "23h"],
    [DAY, `1d${N}ago`, "Mar 19"],
    [6 * DAY + 23 * HOUR, `6d${N}ago`, "Mar 13"],
    [7 * DAY, "Mar 13", "Mar 13"],
    [90 * DAY, "Dec 20", "Dec 20"],
  ])("%i ms ago reads %j (short %j)", (ago, long, short) => {
    expect(relativeTime(NOW - ago, NOW)).toBe(long);
    expect(relativeTimeShort(NOW - ago, NOW)).toBe(short);
  });

  it("an invalid date gives nothing", () => {
    expect(relativeTime("not a date", NOW)).toBe("");
    expect(relativeTimeShort(Number.NaN, NOW)).toBe("");
  });
});

describe("ages of paths and pursuits", () => {
  it.each([
    [0, "Started today", "today"],
    [DAY - 1, "Started today", "today"],
    [DAY, "1 day in", "yesterday"],
    [2 * DAY, "2 days in", "2 days ago"],
    [13 * DAY, "13 days in", "13 days ago"],
    [14 * DAY, "2 weeks in", "2 weeks ago"],
    [62 * DAY, "8 weeks in", "8 weeks ago"],
    [63 * DAY, "2 months in", "2 months ago"],
    [719 * DAY, "23 months in", "23 months ago"],
    [720 * DAY, "1 year in", "1 year ago"],
    [730 * DAY, "2 years in", "2 years ago"],
  ])("%i ms old: %j / %j", (age, started, ago) => {
    expect(ageIn(NOW - age, NOW)).toBe(started);
    expect(ageAgo(NOW - age, NOW)).toBe(ago);
  });

  it("a future or invalid date gives nothing", () => {
    for (const value of [NOW + MIN, "garbage"]) {
      expect(ageIn(value, NOW)).toBe("");
      expect(ageAgo(value, NOW)).toBe("");
    }
  });

  it.each([
    ["ada", "A"],
    ["  émile", "É"],
    ["", "?"],
    [null, "?"],
  ])("the initial of %j is %j", (name, initial) => expect(initialOf(name)).toBe(initial));
});

describe("the admin date formats", () => {
  it.each([
    [0, "just now", "today"],
    [5 * MIN, "5m ago", "today"],
    [3 * HOUR, "3h ago", "today"],
    [DAY, "1d ago", "yesterday"],
    [29 * DAY, "29d ago", "29d ago"],
    [30 * DAY, "1mo ago", "30d ago"],
    [125 * DAY, "4mo ago", "125d ago"],
  ])("%i ms ago: %j, %j", (ago, compact, days) => {
    expect(timeAgo(NOW - ago, NOW)).toBe(compact);
    expect(daysAgo(NOW - ago, NOW)).toBe(days);
  });

  it("missing dates read as each format's own word", () => {
    expect([
      formatDateTime(null),
      formatMonthYear(undefined),
      formatMediumDate(""),
      timeAgo("x"),
      daysAgo(null),
    ]).toEqual(["Never", "Unknown", "-", "unknown", "never"]);
  });

  it("cuts text with an ellipsis only when it is longer", () => {
    expect(truncate("abcdef", 6)).toBe("abcdef");
    expect(truncate("abcdefg", 6)).toBe("abcde…");
  });
});

describe("badges", () => {
  it.each([
    [0, null],
    [-3, null],
    [1, "1"],
    [99, "99"],
    [100, "99+"],
    [12_000, "99+"],
  ])("%i shows %j", (count, text) => expect(badgeText(count)).toBe(text));
});

describe("the one-time-code input", () => {
  const empty = ["", "", "", "", "", ""];

  it("a paste into any box fills from the first with the first six digits", () => {
    const r = applyOtpText(empty, 2, "code 12-34 56 78", true);
    expect(r.boxes).toEqual(["1", "2", "3", "4", "5", "6"]);
    expect(isOtpComplete(r.boxes)).toBe(true);
  });

  it("more than two characters at once count as a paste; one or two are typing", () => {
    expect(applyOtpText(empty, 4, "987", false).boxes).toEqual(["9", "8", "7", "", "", ""]);
    expect(applyOtpText(["1", "", "", "", "", ""], 0, "12", false)).toEqual({
      boxes: ["2", "", "", "", "", ""],
      focus: 1,
    });
    expect(applyOtpText(empty, 3, "a", false)).toEqual({ boxes: empty, focus: 3 });
  });

  it("a paste without digits changes nothing", () => {
    expect(applyOtpText(["1", "", "", "", "", ""], 1, "no digits", true).boxes).toEqual(["1", "", "", "", "", ""]);
  });
});

describe("phone numbers", () => {
  it.each([
    ["+1 (416) 555-0199", "+14165550199", "+1 416 555 0199", "CA"],
    ["+1 212 555 0199", "+12125550199", "+1 212 555 0199", "US"],
    ["+44 20 7946 0958", "+442079460958", "+44 207 946 0958", "GB"],
    ["+7 701 555 01 99", "+77015550199", "+7 701 555 0199", "KZ"],
    ["+7 916 555 01 99", "+79165550199", "+7 916 555 0199", "RU"],
    ["+353 1 234 5678", "+35312345678", "+353 123 456 78", "IE"],
    ["+1", "+1", "+1", "CA"],
  ])("%j keeps %j, shows %j, belongs to %s", (typed, value, shown, iso) => {
    expect(normalisePhone(typed)).toBe(value);
    expect(formatPhone(value)).toBe(shown);
    expect(countryOfNumber(value)?.iso).toBe(iso);
  });

  it("refuses a leading 0 and more than 15 digits with the calling code", () => {
    expect(normalisePhone("+0 416 555")).toBe("");
    expect(normalisePhone("+1 4165550199 123456")).toBe("+141655501991234");
    expect(normalisePhone("+353 1234567890123")).toBe("+353123456789012");
  });

  it.each([
    ["+1416555", true],
    ["+141655", false],
    ["+141655501991234", true],
    ["+1416555019912345", false],
    ["+0416555019", false],
    ["4165550199", false],
  ])("%j valid: %s", (value, valid) => expect(isValidPhone(value)).toBe(valid));

  it("a shared code with no deciding prefix goes to its default country", () => {
    expect(countryOfNumber("+1")?.iso).toBe("CA");
    expect(countryOfNumber("+44")?.iso).toBe("GB");
    expect(countryOfNumber("+262")?.iso).toBe("RE");
  });

  it("changing the country keeps the national digits", () => {
    expect(withCountry("+14165550199", "GB")).toBe("+444165550199");
  });

  it("searches names, ISO codes and calling codes", () => {
    expect(searchCountries("canada").map((c) => c.iso)).toEqual(["CA"]);
    expect(searchCountries("gb").map((c) => c.iso)).toContain("GB");
    expect(searchCountries("+44").map((c) => c.iso)).toEqual(expect.arrayContaining(["GB", "GG", "JE", "IM"]));
    expect(searchCountries("zzzz")).toEqual([]);
  });

  it.each([
    ["1 416", ["CA"]],
    ["+1 212", ["US"]],
    ["1416", ["CA"]],
    ["1-268", ["AG"]],
    ["+1 787", ["PR"]],
    ["7 701", ["KZ"]],
    ["7 916", ["RU"]],
    ["+44 7781", ["GG"]],
    ["44 20", ["GB"]],
    ["358 18", ["AX"]],
    ["33 6", ["FR"]],
  ])("a calling code with the national prefix %j finds %j", (query, isos) => {
    expect(searchCountries(query).map((c) => c.iso)).toEqual(isos);
  });

  it("a national prefix that decides nothing lists every country of the code", () => {
    const isos = (query: string) => new Set(searchCountries(query).map((c) => c.iso));
    const shared = new Set(
      countryList()
        .filter((c) => c.code === "1")
        .map((c) => c.iso),
    );
    expect(isos("1 4")).toEqual(shared);
    expect(isos("999 1")).toEqual(new Set());
  });
});

describe("avatar pictures", () => {
  beforeEach(() => localStorage.clear());
  const storage = "https://svc.example/storage/v1/object/public/avatars/u1.png";

  it.each([
    [8, 64],
    [32, 64],
    [40, 128],
    [64, 128],
    [100, 256],
    [200, 512],
    [300, 600],
  ])("a %i px avatar asks for %i px", (size, px) => expect(requestedPixels(size)).toBe(px));

  it("storage pictures go through the image renderer, unless they carry a query", () => {
    expect(sizedVariant(storage, 40)).toBe(
      "https://svc.example/storage/v1/render/image/public/avatars/u1.png?width=128&height=128&resize=cover&quality=75",
    );
    expect(sizedVariant(`${storage}?v=2`, 40)).toBeNull();
    expect(sizedVariant("https://elsewhere.example/a.png", 40)).toBeNull();
  });

  it("letter plates up to 128 px use their small copy", () => {
    expect(sizedVariant("/avatars/letters/K.webp", 128)).toBe("/avatars/letters/small/K.webp");
    expect(sizedVariant("/avatars/letters/K.webp", 129)).toBeNull();
  });

  it("tries the sized picture, the picture, then the letter plate, and skips remembered failures for a day", () => {
    const sized = sizedVariant(storage, 40)!;
    expect(pictureCandidates({ url: storage, size: 40, initial: "K", now: NOW })).toEqual([
      sized,
      storage,
      "/avatars/letters/small/K.webp",
    ]);
    recordDeadPicture(sized, NOW, true);
    recordDeadPicture(storage, NOW, true);
    expect(pictureCandidates({ url: storage, size: 40, initial: "K", now: NOW + DAY - 1 })).toEqual([
      "/avatars/letters/small/K.webp",
    ]);
    expect(pictureCandidates({ url: storage, size: 40, initial: "K", now: NOW + DAY })).toHaveLength(3);
  });

  it("does not remember failures while offline, keeps at most 300, and forgets every variant of a re-uploaded picture", () => {
    recordDeadPicture(storage, NOW, false);
    expect(isDeadPicture(storage, NOW)).toBe(false);
    for (let i = 0; i < 305; i++) recordDeadPicture(`/p/${i}.png`, NOW + i, true);
    expect(Object.keys(JSON.parse(localStorage.getItem(DEAD_PICTURES_KEY)!))).toHaveLength(300);
    expect(isDeadPicture("/p/0.png", NOW + 400)).toBe(false);
    expect(isDeadPicture("/p/304.png", NOW + 400)).toBe(true);
    recordDeadPicture(storage, NOW, true);
    recordDeadPicture(sizedVariant(storage, 40)!, NOW, true);
    forgetDeadPicture(storage, NOW);
    expect(isDeadPicture(storage, NOW)).toBe(false);
    expect(isDeadPicture(sizedVariant(storage, 40)!, NOW)).toBe(false);
  });

  it.each([
    ["A", "blue"],
    ["C", "blue"],
    ["D", "green"],
    ["I", "amber"],
    ["J", "orange"],
    ["O", "red"],
    ["R", "purple"],
    ["S", "teal"],
    ["Z", "zinc"],
    ["?", "zinc"],
  ])("initial %s sits on %s", (initial, hue) => expect(initialHue(initial)).toBe(hue));

  it("the editorial hash is the unsigned 31-multiplier string hash", () => {
    expect(stringHash("")).toBe(0);
    expect(stringHash("a")).toBe(97);
    expect(stringHash("ab")).toBe(97 * 31 + 98);
    // Overflows 32 bits and stays unsigned ("hello world".hashCode() in Java is 1794106052).
    expect(stringHash("hello world")).toBe(1794106052);
    expect(stringHash("the quick brown fox")).toBeGreaterThan(0);
  });
});

describe("menu placement", () => {
  const viewport = { width: 1000, height: 800 };
  it("a menu at a corner stays 8 px inside the viewport", () => {
    expect(placeAtPoint(995, 795, { width: 200, height: 300 }, viewport)).toEqual({ left: 792, top: 492 });
    expect(placeAtPoint(2, 3, { width: 200, height: 300 }, viewport)).toEqual({ left: 8, top: 8 });
    expect(placeAtPoint(100, 100, { width: 200, height: 300 }, viewport)).toEqual({ left: 100, top: 100 });
  });
  it("a submenu opens 4 px right of its row, or left when that would leave the viewport", () => {
    const row = (left: number, right: number) => ({ left, right, top: 100 }) as DOMRect;
    expect(placeBesideRow(row(100, 300), { width: 200, height: 100 }, viewport).left).toBe(304);
    expect(placeBesideRow(row(600, 800), { width: 200, height: 100 }, viewport).left).toBe(396);
  });
});

describe("scroll rail", () => {
  const markers = [{ ratio: 0 }, { ratio: 0.3 }, { ratio: 0.6, emphasis: true }, { ratio: 0.9 }];
  it("the current section is the last whose start reached the middle; first at the top, last at the bottom", () => {
    expect(currentSection(markers, 0, 1000, 200)).toBe(0);
    expect(currentSection(markers, 300, 1000, 200)).toBe(1);
    expect(currentSection(markers, 600, 1000, 200)).toBe(2);
    expect(currentSection(markers, 800, 1000, 200)).toBe(3);
  });
  it("ticks widen around the hovered one", () => {
    expect([0, 1, 2, 3].map((i) => tickWidth(i, 1, markers[i]!))).toEqual([22, 44, 28, 17]);
    expect([0, 1, 2, 3].map((i) => tickWidth(i, null, markers[i]!, true))).toEqual([14, 14, 14, 14]);
  });
});

describe("waypoint suggestions", () => {
  it("at most five, case-insensitive, without present or lesson tags", () => {
    const pool = ["Rust", "rustacean", "Ruby", "React", "Redux", "Remix", "Rails", "Lesson"];
    expect(suggestTags(pool, "r", ["ruby"], ["lesson"])).toEqual(["Rust", "rustacean", "React", "Redux", "Remix"]);
    expect(suggestTags(pool, "RUST", [])).toEqual(["Rust", "rustacean"]);
  });
});

describe("mentions", () => {
  it("splits plain runs from handles, leaving e-mail addresses alone", () => {
    expect(splitMentions("hi @ada, mail bob@example.com or @b.o.b.")).toEqual([
      { kind: "text", text: "hi " },
      { kind: "mention", handle: "ada" },
      { kind: "text", text: ", mail bob@example.com or " },
      { kind: "mention", handle: "b.o.b" },
      { kind: "text", text: "." },
    ]);
  });
});
