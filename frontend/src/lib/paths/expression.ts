/**
 * The small expression language of the parameter explorer: numbers, variables, + - * / ^,
 * parentheses and the functions sin, cos, exp, log, abs, sqrt (one argument) and min, max (two or
 * more). `parseExpression` gives a function of the variables or throws `ExpressionError` with a
 * message for the learner; unknown names are found when the expression is first evaluated.
 */

export class ExpressionError extends Error {}

type Token =
  | { kind: "num"; value: number; at: number }
  | { kind: "id"; name: string; at: number }
  | { kind: "op"; op: string; at: number };

const OPS = "+-*/^(),";

function tokenize(source: string): Token[] {
  const tokens: Token[] = [];
  let i = 0;
  while (i < source.length) {
    const c = source[i]!;
    if (c === " " || c === "\t" || c === "\n" || c === "\r") {
      i++;
    } else if (/[0-9.]/.test(c)) {
      // The whole run of number characters is one number or an error, so "1..2" is not 1 then .2.
      const match = /^[0-9.]+(?:[eE][+-]?[0-9]*)?/.exec(source.slice(i))!;
      const value = Number(match[0]);
      if (!/^(?:\d+\.?\d*|\.\d+)(?:[eE][+-]?\d+)?$/.test(match[0]) || !Number.isFinite(value)) {
        throw new ExpressionError(`Bad number at position ${i}`);
      }
      tokens.push({ kind: "num", value, at: i });
      i += match[0].length;
    } else if (/[A-Za-z_]/.test(c)) {
      const name = /^[A-Za-z_]\w*/.exec(source.slice(i))![0];
      tokens.push({ kind: "id", name, at: i });
      i += name.length;
    } else if (OPS.includes(c)) {
      tokens.push({ kind: "op", op: c, at: i });
      i++;
    } else {
      throw new ExpressionError(`Unexpected character '${c}' at position ${i}`);
    }
  }
  return tokens;
}

export type Scope = Readonly<Record<string, number>>;
type Node = (scope: Scope) => number;

const CONSTANTS: Record<string, number> = { pi: Math.PI, e: Math.E };
const UNARY: Record<string, (x: number) => number> = {
  sin: Math.sin,
  cos: Math.cos,
  exp: Math.exp,
  log: Math.log,
  abs: Math.abs,
  sqrt: Math.sqrt,
};
const VARIADIC: Record<string, (...xs: number[]) => number> = { min: Math.min, max: Math.max };

const tokenText = (t: Token) => (t.kind === "num" ? String(t.value) : t.kind === "id" ? t.name : t.op);

/** `names`, when given, are the only variables besides the constants: any other is an error now. */
export function parseExpression(source: string, names?: readonly string[]): Node {
  const tokens = tokenize(source);
  let at = 0;
  const peek = () => tokens[at];
  const isOp = (op: string) => {
    const t = peek();
    return t?.kind === "op" && t.op === op;
  };
  const expect = (op: string) => {
    if (!isOp(op)) throw new ExpressionError(`Expected '${op}'`);
    at++;
  };

  function expression(): Node {
    let left = term();
    while (isOp("+") || isOp("-")) {
      const op = (tokens[at++] as { op: string }).op;
      const l = left;
      const r = term();
      left = op === "+" ? (s) => l(s) + r(s) : (s) => l(s) - r(s);
    }
    return left;
  }
  function term(): Node {
    let left = unary();
    while (isOp("*") || isOp("/")) {
      const op = (tokens[at++] as { op: string }).op;
      const l = left;
      const r = unary();
      left = op === "*" ? (s) => l(s) * r(s) : (s) => l(s) / r(s);
    }
    return left;
  }
  function unary(): Node {
    if (isOp("-")) {
      at++;
      const inner = unary();
      return (s) => -inner(s);
    }
    return power();
  }
  function power(): Node {
    const base = atom();
    if (!isOp("^")) return base;
    at++;
    const exponent = unary();
    return (s) => Math.pow(base(s), exponent(s));
  }
  function atom(): Node {
    const t = peek();
    if (!t) throw new ExpressionError("Unexpected end of expression");
    if (t.kind === "num") {
      at++;
      return () => t.value;
    }
    if (t.kind === "id") {
      at++;
      if (isOp("(")) {
        at++;
        const args = [expression()];
        while (isOp(",")) {
          at++;
          args.push(expression());
        }
        expect(")");
        return call(t.name, args);
      }
      const name = t.name;
      if (names && !names.includes(name) && !(name in CONSTANTS))
        throw new ExpressionError(`Unknown variable '${name}'`);
      return (s) => {
        if (Object.prototype.hasOwnProperty.call(s, name)) return s[name]!;
        if (name in CONSTANTS) return CONSTANTS[name]!;
        throw new ExpressionError(`Unknown variable '${name}'`);
      };
    }
    if (t.op === "(") {
      at++;
      const inner = expression();
      expect(")");
      return inner;
    }
    throw new ExpressionError(`Unexpected token '${tokenText(t)}'`);
  }
  function call(name: string, args: Node[]): Node {
    if (name in UNARY) {
      if (args.length !== 1) throw new ExpressionError(`${name}() takes exactly 1 argument`);
      const f = UNARY[name]!;
      const a = args[0]!;
      return (s) => f(a(s));
    }
    if (name in VARIADIC) {
      if (args.length < 2) throw new ExpressionError(`${name}() takes at least 2 arguments`);
      const f = VARIADIC[name]!;
      return (s) => f(...args.map((a) => a(s)));
    }
    throw new ExpressionError(`Unknown function '${name}'`);
  }

  const node = expression();
  if (at < tokens.length) throw new ExpressionError("Unexpected trailing tokens");
  return node;
}
