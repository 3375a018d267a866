import { useState } from "react";
import { useCustomEmojis } from "../custom-emoji";
import { emojiForShortcode, type CustomEmoji } from "../emoji";

/**
 * An emoji as text gives it: a custom shortcode shows its picture (its name when the picture
 * fails), a catalogue shortcode its emoji, anything else the text itself.
 */
export function EmojiGlyph({
  value,
  lookup,
  className,
}: {
  value: string;
  lookup?: (name: string) => CustomEmoji | undefined;
  className?: string;
}) {
  const [broken, setBroken] = useState(false);
  const context = useCustomEmojis();
  lookup ??= context.lookup;
  const shortcode = /^:([a-z0-9_+-]{2,30}):$/.exec(value.trim());
  if (shortcode) {
    const custom = lookup?.(shortcode[1]!);
    if (custom) {
      if (broken) return <span className={className}>{value}</span>;
      return (
        <img
          src={custom.image_url}
          alt={value}
          title={value}
          onError={() => setBroken(true)}
          data-component="EmojiGlyph"
          className={className ?? "inline h-5 w-5 align-text-bottom"}
        />
      );
    }
    const emoji = emojiForShortcode(shortcode[1]!);
    if (emoji) return <span className={className}>{emoji}</span>;
  }
  return <span className={className}>{value}</span>;
}
