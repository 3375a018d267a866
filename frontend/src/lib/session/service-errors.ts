/** Reading the error text of a sign-in answer: a string `detail`, else the body text. */
import { formatErrorDetail } from "../core/api";

export interface ErrorBody {
  text: string;
  detail: unknown;
}

export async function readErrorBody(response: Response): Promise<ErrorBody> {
  let text: string;
  try {
    text = await response.text();
  } catch {
    return { text: "", detail: undefined };
  }
  try {
    const parsed: unknown = JSON.parse(text);
    return { text, detail: parsed && typeof parsed === "object" ? (parsed as { detail?: unknown }).detail : undefined };
  } catch {
    return { text, detail: undefined };
  }
}

/** A string detail, else the body text. */
export async function errorTextOf(response: Response): Promise<string> {
  const { text, detail } = await readErrorBody(response);
  return typeof detail === "string" ? detail : text;
}

/** The formatted detail (a string or a validation list), if any. */
export async function formattedDetailOf(response: Response): Promise<string | undefined> {
  return formatErrorDetail((await readErrorBody(response)).detail);
}
