// Whether the newcomer's first chat message asks for a call instead: the greeting ends with
// "Just say the word", so a bare "ok" or "yes" is a yes to the call.

const SHORT_YES = new Set([
  "yes",
  "yeah",
  "yep",
  "yup",
  "sure",
  "ok",
  "okay",
  "please",
  "yes please",
  "go ahead",
  "sounds good",
  "call",
  "call me",
  "call me please",
  "please call",
  "please call me",
  "you can call me",
  "call me instead",
  "give me a call",
  "let's talk",
  "lets talk",
  "id rather talk",
  "i'd rather talk",
  "rather talk",
  "talk",
  "voice",
  "phone",
  "phone call",
  "ring me",
]);

const PATTERNS = [
  /\b(call|ring) me\b/,
  /\b(i'd|id|i would) (rather|prefer) (to )?(talk|call|speak)\b/,
  /\brather (just )?(talk|speak)\b/,
  /\b(let's|lets) (just )?(talk|speak)\b/,
  /\byou can call me\b/,
];

export function asksForCall(text: string): boolean {
  const t = text
    .trim()
    .toLowerCase()
    .replace(/[.!?,;:…]+$/u, "")
    .trim()
    .replace(/\u2019/g, "'");
  if (SHORT_YES.has(t)) return true;
  const words = t.split(/\s+/).filter(Boolean);
  return words.length <= 8 && PATTERNS.some((p) => p.test(t));
}
