/** The `context` text the island sends with a question: what the user highlighted and whether a screenshot goes along. */

export const SCREENSHOT_PARAGRAPH =
  "A fresh screenshot of the user's screen is attached as an image. Use it to answer questions about what they are looking at right now. Note: there is a translucent chat input bar floating at the bottom of the screen - that's where the user typed this message; ignore it when describing what's on screen.";

/** Undefined when there is neither selected text nor a screenshot to send. */
export function islandContextText(selectedText: string, sendsScreenshot: boolean): string | undefined {
  const paragraphs: string[] = [];
  if (selectedText) {
    paragraphs.push(
      `The user highlighted the following text:\n\n"${selectedText}"\n\nWhen they refer to "this", "it", or ask without specifying, they mean this text.`,
    );
  }
  if (sendsScreenshot) paragraphs.push(SCREENSHOT_PARAGRAPH);
  return paragraphs.length ? paragraphs.join("\n\n") : undefined;
}
