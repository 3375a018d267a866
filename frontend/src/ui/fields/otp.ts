// The one-time-code row's input rule, apart from the boxes that show it.

export const OTP_LENGTH = 6;

/**
 * The boxes after text arrives in box `index`. A paste, or more than two characters at once
 * (an autofill), fills from the first box with the first six digits of the text. One or two
 * characters are typing: the box keeps the last digit typed (a second character in a filled box
 * replaces its digit), and the focus moves on. `focus` is the box to focus next.
 */
export function applyOtpText(
  boxes: readonly string[],
  index: number,
  text: string,
  paste: boolean,
): { boxes: string[]; focus: number } {
  const next = [...boxes];
  if (paste || text.length > 2) {
    const digits = text.replace(/\D/g, "").slice(0, OTP_LENGTH);
    if (!digits) return { boxes: next, focus: index };
    for (let i = 0; i < OTP_LENGTH; i++) next[i] = digits[i] ?? "";
    return { boxes: next, focus: Math.min(digits.length, OTP_LENGTH - 1) };
  }
  const digit = text.replace(/\D/g, "").slice(-1);
  next[index] = digit;
  return { boxes: next, focus: digit ? Math.min(index + 1, OTP_LENGTH - 1) : index };
}

export const isOtpComplete = (boxes: readonly string[]) =>
  boxes.length === OTP_LENGTH && boxes.every((d) => /^\d$/.test(d));
