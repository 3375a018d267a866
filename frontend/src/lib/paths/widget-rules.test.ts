import { describe, expect, it } from "vitest";
import { artifactSource, stepVariables } from "./code-run";
import { parseExpression } from "./expression";
import { arrowBetween, estimateValue, formatAxis, formatEstimate, plotCurve, seededShuffle } from "./widget-rules";

describe("the expression grammar", () => {
  it.each([
    ["1 + 2 * 3", 7],
    ["(1 + 2) * 3", 9],
    ["2 ^ 3 ^ 2", 512],
    ["-2 ^ 2", -4],
    ["2 ^ -1", 0.5],
    ["10 / 4 - 1", 1.5],
    ["1.5e2 + .5", 150.5],
    ["max(1, a, 3) + min(x, 0)", 3],
    ["sqrt(abs(-16)) + log(e) + cos(0) + sin(0) + exp(0)", 7],
    ["a*x\n\t+ pi - pi", 2],
  ])("%s = %s", (source, value) => {
    expect(parseExpression(source, ["a", "x"])({ a: 2, x: 1 })).toBeCloseTo(value);
  });

  it.each([
    ["1 +", "Unexpected end of expression"],
    ["1 2", "Unexpected trailing tokens"],
    ["(1 + 2", "Expected ')'"],
    ["1 $ 2", "Unexpected character '$' at position 2"],
    ["1..2", "Bad number at position 0"],
    ["* 2", "Unexpected token '*'"],
    ["sin(x, 2)", "sin() takes exactly 1 argument"],
    ["max(x)", "max() takes at least 2 arguments"],
    ["tan(x)", "Unknown function 'tan'"],
    ["q + x", "Unknown variable 'q'"],
  ])("%s fails with %s", (source, message) => {
    expect(() => parseExpression(source, ["x"])).toThrow(message);
  });
});

describe("the plot", () => {
  it("breaks the line where the value is not finite and plots an x range with equal ends", () => {
    const f = parseExpression("1 / x", ["x"]);
    const plot = plotCurve(f, {}, -1, 1);
    expect(plot.path.match(/M/g)).toHaveLength(2);
    const flat = plotCurve(parseExpression("x", ["x"]), {}, 3, 3);
    expect(flat.path).not.toMatch(/NaN|Infinity/);
    expect([flat.yMin, flat.yMax]).toEqual([3 - 0.08, 3 + 0.08]);
    expect(plotCurve(parseExpression("sqrt(-1)", ["x"]), {}, 0, 1).path).toBe("");
  });

  it("draws the zero line only when the range spans zero", () => {
    expect(plotCurve(parseExpression("x", ["x"]), {}, -1, 1).zeroY).not.toBeNull();
    expect(plotCurve(parseExpression("x", ["x"]), {}, 1, 2).zeroY).toBeNull();
  });

  it.each([
    [0, "0"],
    [1.236, "1.24"],
    [12345, "1.2e+4"],
    [0.004, "4.0e-3"],
  ])("axis number %s reads %s", (value, text) => expect(formatAxis(value)).toBe(text));
});

describe("the ordering shuffle", () => {
  it("is fixed by the beat id", () => {
    expect(seededShuffle(["a", "b", "c", "d", "e"], "beat-1")).toEqual(["c", "e", "d", "a", "b"]);
    expect(seededShuffle(["a", "b", "c", "d", "e"], "beat-1")).toEqual(
      seededShuffle(["a", "b", "c", "d", "e"], "beat-1"),
    );
    expect(seededShuffle(["a", "b", "c", "d", "e"], "beat-2")).not.toEqual(["c", "e", "d", "a", "b"]);
  });
});

describe("the estimate", () => {
  it("is geometric on a log scale, linear when the scale cannot be logarithmic", () => {
    expect(estimateValue(100, 1, 10_000, true)).toBeCloseTo(100);
    expect(estimateValue(100, 0, 10_000, true)).toBe(5000);
    expect(estimateValue(200, 10, 1, true)).toBe(1);
  });

  it.each([
    [0, "0"],
    [3.14159, "3.14"],
    [123.6, "124"],
    [250_000, "2.5e+5"],
    [0.005, "5.0e-3"],
  ])("%s reads %s", (value, text) => expect(formatEstimate(value)).toBe(text));
});

describe("the diagram", () => {
  it("draws no arrow from a node to itself and stops arrows at the box edges", () => {
    expect(arrowBetween({ x: 10, y: 10 }, { x: 10, y: 10 })).toBeNull();
    expect(arrowBetween({ x: 0, y: 0 }, { x: 200, y: 0 })).toEqual({ x1: 62, y1: 0, x2: 138, y2: 0 });
    expect(arrowBetween({ x: 0, y: 0 }, { x: 0, y: 20 })).toEqual({ x1: 0, y1: 10, x2: 0, y2: 10 });
  });
});

describe("code runs", () => {
  it.each([
    [{ mime: "image/png", data_b64: "iVBORw0K" }, "image"],
    [{ data_b64: "data:audio/wav;base64,UklGRg==" }, "audio"],
    [{ mime: "text/html", data_b64: "PHNjcmlwdD4=" }, null],
    [{ data_b64: "data:text/html,<script>alert(1)</script>" }, null],
    [{ mime: "image/png", data_b64: "<svg onload=x>" }, null],
  ])("artifact %j shows as %s", (artifact, kind) => {
    expect(artifactSource(artifact)?.kind ?? null).toBe(kind);
  });

  it("marks what a step changed within the same function", () => {
    const steps = [
      { line: 1, event: "line", function: "<module>", variables: [{ name: "a", value: "1" }] },
      {
        line: 2,
        event: "line",
        function: "<module>",
        variables: [
          { name: "a", value: "2" },
          { name: "b", value: "1" },
        ],
      },
      { line: 5, event: "line", function: "f", variables: [{ name: "a", value: "9" }] },
    ];
    expect(stepVariables(steps, 1).map((v) => [v.name, v.changed, v.previous, v.isNew])).toEqual([
      ["a", true, "1", undefined],
      ["b", true, undefined, true],
    ]);
    expect(stepVariables(steps, 2)[0]!.changed).toBe(false);
  });
});
