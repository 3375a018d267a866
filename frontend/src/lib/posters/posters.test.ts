import { describe, expect, it } from "vitest";
import { contrast } from "../covers/contrast";
import {
  automaticPosterTemplate,
  cardFaces,
  cardTexts,
  communityPoster,
  cutSub,
  FAMILIES,
  fieldCoverage,
  fnv1a32,
  FONTS,
  googleFontHrefs,
  initialsOf,
  inviteCrest,
  invitePosterLabel,
  INVITE_POSTER_TEMPLATES,
  LAYOUTS,
  maskHash,
  mulberry32,
  noise,
  pictureCoverage,
  SAMPLE_POSTERS,
  sampleById,
  screenMask,
  Street,
  gridFor,
  titleLines,
  type PosterGroup,
} from ".";

const group = (fields: Partial<PosterGroup> = {}): PosterGroup => ({
  id: "g1",
  name: "Night Owls",
  description: "We read late",
  memberCount: 3,
  invitedBy: null,
  poster: null,
  posterImage: null,
  posterLogo: null,
  posterWords: null,
  card: null,
  ...fields,
});

describe("poster words", () => {
  it.each([
    ["Supercalifragilistic", ["Supercalifragilistic"]],
    ["The Art of the Deal in Town", ["The Art of the Deal", "in Town"]],
    ["A Big Day Out For All Of Us", ["A Big Day Out For All Of Us"]],
    // Six long words: the shortest neighbours join first, the earlier pair on a tie.
    ["Monday Evening Sketching Practice Group Together", ["Monday Evening", "Sketching", "Practice Group Together"]],
    ["  Night   Owls ", ["Night", "Owls"]],
    ["Be", ["Be"]],
  ])("title %j → %j", (title, lines) => {
    expect(titleLines(title)).toEqual(lines);
  });

  it.each([
    ["Night Owls Reading", "NO"],
    ["The Big Book Club", "BC"],
    ["A to Z", "AT"],
    ["  ", "A"],
    ["#1 Fans of Jazz", "FJ"],
    ["été Club", "C"],
    ["été au lac", "ÉA"],
    ["2024 Hackers", "2H"],
  ])("initials of %j → %j", (name, initials) => {
    expect(initialsOf(name)).toBe(initials);
  });

  const long =
    "A reading group for people who love long novels, short stories, and everything that sits in between them";
  it.each([
    ["Short and sweet.", "Short and sweet."],
    [long, "A reading group for people who love long novels, short stories, and everything that sits…"],
    ["x".repeat(95), `${"x".repeat(90)}…`],
    // No blank after character 40: cut at 90.
    [`${"word ".repeat(7)}${"y".repeat(60)}`, `${"word ".repeat(7)}${"y".repeat(55)}…`],
  ])("sub-line of %j", (description, sub) => {
    expect(cutSub(description)).toBe(sub);
    expect(cutSub(description).length).toBeLessThanOrEqual(91);
  });
});

describe("fixed random sources", () => {
  it("FNV-1a, the noise hash and Mulberry32 give pinned values", () => {
    expect([fnv1a32(""), fnv1a32("a"), fnv1a32("foobar"), fnv1a32("g1")]).toEqual([
      2166136261, 3826002220, 3214735720, 270542997,
    ]);
    expect([noise(1, 0, 0), noise(0, 1, 0), noise(3, 7, 42), noise(123, 456, 9)].map((v) => v.toFixed(6))).toEqual([
      "0.508124",
      "0.768275",
      "0.976991",
      "0.188884",
    ]);
    const r = mulberry32(1);
    expect([r(), r(), r()].map((v) => v.toFixed(6))).toEqual(["0.627074", "0.002736", "0.527447"]);
  });

  it("screens print pinned pixels from a 16 × 16 gradient", () => {
    const g = fieldCoverage("diag", 16, 16);
    expect(maskHash(screenMask(g, { kind: "bayer", scale: 1 }))).toBe(736709881);
    expect(maskHash(screenMask(g, { kind: "fm", scale: 1 }))).toBe(1875642041);
    expect(maskHash(screenMask(g, { kind: "mezzo", scale: 1 }, 3))).toBe(1949905937);
    expect(maskHash(screenMask(g, { kind: "xerox", threshold: 0.5, noise: 0.3 }, 3))).toBe(3881645199);
    // Ink follows the coverage: about half the gradient prints under either dither.
    for (const kind of ["bayer", "fm"] as const) {
      const inked = screenMask(g, { kind, scale: 1 }).reduce((n, v) => n + v, 0);
      expect(inked).toBeGreaterThan(110);
      expect(inked).toBeLessThan(146);
    }
  });

  it("dot screens print nothing on paper, everything on full ink, and grow with coverage", () => {
    const flat = (v: number) => ({ width: 24, height: 24, values: new Float32Array(576).fill(v) });
    const dots = { kind: "dots", lines: 4, angle: 45, shape: "round" } as const;
    const inked = (v: number) => screenMask(flat(v), dots).reduce((n, x) => n + x, 0);
    expect(inked(0.01)).toBe(0);
    expect(inked(1)).toBe(576);
    expect(inked(0.25)).toBeLessThan(inked(0.5));
    expect(inked(0.5)).toBeLessThan(inked(0.75));
  });

  it("a picture's coverage: luminance over white, alpha and the black separation", () => {
    // Black opaque, white opaque, transparent black, mid red.
    const rgba = new Uint8ClampedArray([0, 0, 0, 255, 255, 255, 255, 255, 0, 0, 0, 0, 255, 0, 0, 255]);
    expect([...pictureCoverage(rgba, 4, 1).values].map((v) => +v.toFixed(4))).toEqual([1, 0, 0, 0.7874]);
    expect([...pictureCoverage(rgba, 4, 1, "alpha").values]).toEqual([1, 1, 0, 1]);
    expect([...pictureCoverage(rgba, 4, 1, "k").values]).toEqual([1, 0, 0, 0]);
    expect([...pictureCoverage(rgba, 4, 1, "m").values]).toEqual([0, 0, 0, 1]);
  });
});

describe("the sample set and templates", () => {
  it("holds 96 distinct bills, two of each family, over the 20 layouts and known faces", () => {
    expect(SAMPLE_POSTERS).toHaveLength(96);
    expect(new Set(SAMPLE_POSTERS.map((c) => c.id)).size).toBe(96);
    for (const family of FAMILIES) expect(SAMPLE_POSTERS.filter((c) => c.family === family)).toHaveLength(2);
    for (const c of SAMPLE_POSTERS) {
      expect(LAYOUTS).toContain(c.layout);
      for (const face of [c.type.display, c.type.second, c.type.text]) expect(FONTS).toHaveProperty(face);
      for (const plate of c.fields) expect(plate.plate).toHaveProperty("kind");
    }
    for (const t of INVITE_POSTER_TEMPLATES) expect(sampleById(t)).toBeDefined();
    expect(Object.keys(FONTS)).toHaveLength(60);
  });

  it("a group without a chosen template or crest always gets the same ones; a chosen one wins", () => {
    expect(["g1", "g2", "abc", "7f3c"].map((id) => [automaticPosterTemplate(id), inviteCrest(id, null)])).toEqual([
      ["toronto-type-club", "sheriff"],
      ["liberty-letterpress", "burst"],
      ["civic-code-night", "quatrefoil"],
      ["sound-bath", "seal"],
    ]);
    expect(communityPoster(group({ poster: "sound-bath" }), "C").family).toBe("gradient");
    expect(communityPoster(group({ poster: "no-such" }), "C").family).toBe(sampleById("toronto-type-club")!.family);
    expect(inviteCrest("g1", "seal")).toBe("seal");
    expect(inviteCrest("g1", "nope")).toBe("sheriff");
    expect(invitePosterLabel({ poster: "sound-bath", logo: "l.png" })).toBe("Gradient night, with logo");
    expect(invitePosterLabel({ poster: null, image: "p.png" })).toBe("uploaded");
    expect(invitePosterLabel({})).toBe("automatic");
  });
});

describe("a group's poster", () => {
  it("takes its words from the group, with the printed link and member count", () => {
    const c = communityPoster(group({ invitedBy: "Ana" }), "TANGO");
    expect(c.id).toBe("group-g1");
    expect(c.copy).toMatchObject({
      kicker: "From Ana",
      title: ["Night", "Owls"],
      when: "3 members",
      where: "On Orrivale",
      big: "N",
    });
    expect(c.link).toBe("orrivale.com/join/TANGO");
    expect(communityPoster(group({ name: " ", memberCount: 1 }), "X").copy).toMatchObject({
      kicker: "By invitation",
      title: ["Your", "group"],
      when: "1 member",
    });
    const worded = communityPoster(group({ posterWords: { title: "Owls at Night", kicker: "Tonight" } }), "X");
    expect(worded.id).toBe(`group-g1-${fnv1a32("Owls at Night").toString(36)}`);
    expect(worded.copy.kicker).toBe("Tonight");
  });

  it("an uploaded picture replaces the art; its palette replaces the template's only where given", () => {
    const template = sampleById("toronto-type-club")!;
    const bare = communityPoster(group({ posterImage: { url: "/p.png", paper: null, ink: null, accent: null } }), "X");
    expect(bare.palette).toEqual(template.palette);
    expect(bare).toMatchObject({ image: "/p.png", fields: [], texture: "grain" });
    const coloured = communityPoster(
      group({ posterImage: { url: "/p.png", paper: "#fff", ink: "#000", accent: null } }),
      "X",
    );
    expect(coloured.palette).toEqual({ ...template.palette, paper: "#fff", ink: "#000" });
  });
});

describe("the invite card", () => {
  it("falls back to every default when the card's texts are blank", () => {
    const g = group({ card: { name: " ", line: "", invite: "", description: "", button: "", initials: "" } });
    const t = cardTexts(g, communityPoster(g, "TANGO"));
    expect(t).toMatchObject({
      name: "Night Owls",
      line: "Join on Orrivale · orrivale.com/join/TANGO",
      initials: "NO",
      invite: "You're invited",
      count: "3 members",
      description: "We read late.",
      button: "Join Night Owls",
    });
    expect(cardTexts(group({ invitedBy: "Bo", description: "Done!" }), communityPoster(group(), "X"))).toMatchObject({
      invite: "Bo invited you",
      description: "Done!",
    });
  });

  it("keeps the card's own words and hides the parts it lists", () => {
    const g = group({ card: { name: "Owls", button: "Come in", hidden: ["faces", "count", "bogus"] } });
    const t = cardTexts(g, communityPoster(g, "X"));
    expect(t).toMatchObject({ name: "Owls", button: "Come in", initials: "O" });
    expect([...t.hidden]).toEqual(["faces", "count"]);
  });

  it("words on the card and its button always read: 4.5:1 or better on every template", () => {
    for (const template of INVITE_POSTER_TEMPLATES) {
      const t = cardTexts(group(), communityPoster(group({ poster: template }), "X"));
      expect(contrast(t.text, t.background)).toBeGreaterThanOrEqual(4.5);
      expect(contrast(t.accentText, t.accent)).toBeGreaterThanOrEqual(4.5);
    }
  });

  it("fills the faces to three with portraits picked by the id", () => {
    // "g1": 103 + 49 = 152, 152 mod 5 = 2 → the third portrait first.
    expect(cardFaces("g1")).toEqual([
      "/profilepics/Person_03.png",
      "/profilepics/Person_04.png",
      "/profilepics/Person_05.png",
    ]);
    expect(cardFaces("g1", ["/a.png"])).toEqual(["/a.png", "/profilepics/Person_03.png", "/profilepics/Person_04.png"]);
    expect(cardFaces("g1", ["1", "2", "3", "4"])).toEqual(["1", "2", "3"]);
  });
});

describe("font sheets", () => {
  it("split the unique families in two stylesheet addresses", () => {
    const hrefs = googleFontHrefs(["alfa", "oswald", "alfa", "courier"]);
    expect(hrefs).toEqual([
      "https://fonts.googleapis.com/css2?family=Alfa+Slab+One&family=Oswald%3Awght%40200..700&display=swap",
      "https://fonts.googleapis.com/css2?family=Courier+Prime&display=swap",
    ]);
  });
});

describe("the street", () => {
  it.each([
    [1600, 900, { cols: 11, rows: 6, scale: 1 }],
    [1000, 1000, { cols: 8, rows: 8, scale: 0.78 }],
    [360, 800, { cols: 5, rows: 10, scale: 0.58 }],
  ])("a %i × %i wall", (w, h, grid) => expect(gridFor(w, h)).toEqual(grid));

  it("pastes the same way for the same seed, never one bill twice in a row, and hits the top one", () => {
    const wall = () => {
      const s = new Street(1100, 600, ["a", "b", "c"], 7);
      for (let i = 0; i < 30; i++) s.paste();
      return s;
    };
    const s = wall();
    expect(
      s.pastes
        .slice(0, 4)
        .map((p) => [p.poster, Math.round(p.x), Math.round(p.y), Math.round(p.height), +p.rotate.toFixed(2), p.brush]),
    ).toEqual([
      ["a", 389, 496, 168, 3.27, "down"],
      ["b", 201, 352, 175, 1.79, "left"],
      ["c", 82, 343, 176, -1.31, "down"],
      ["a", 1083, 463, 112, 1.52, "left"],
    ]);
    expect(wall().pastes).toEqual(s.pastes);
    for (let i = 1; i < s.pastes.length; i++) expect(s.pastes[i]!.poster).not.toBe(s.pastes[i - 1]!.poster);
    for (const p of s.pastes) {
      expect(p.width).toBeCloseTo((p.height * 2) / 3);
      expect(p.height).toBeGreaterThanOrEqual(0.15 * 600);
      expect(p.height).toBeLessThanOrEqual(0.42 * 600);
      expect(Math.abs(p.rotate)).toBeLessThanOrEqual(8);
    }
    const top = s.pastes.at(-1)!;
    expect(s.hit(top.x, top.y)).toBe(top);
    expect(s.hit(-500, -500)).toBeNull();
  });

  it("hit-tests in the bill's rotated frame", () => {
    const s = new Street(1000, 1000, ["a"], 1);
    const p = s.paste("a");
    Object.assign(p, { x: 500, y: 500, width: 100, height: 300, rotate: 90 });
    // Turned a quarter, the tall bill lies flat: 140 px to the side is inside, 140 px up is not.
    expect(s.hit(640, 500)).toBe(p);
    expect(s.hit(500, 640)).toBeNull();
  });
});
