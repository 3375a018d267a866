import { renderToStaticMarkup } from "react-dom/server";
import { describe, expect, it } from "vitest";
import { ChannelRefChip } from "./ChannelRefChip";
import { ChatMessage } from "./ChatMessage";
import { EmojiGlyph } from "./EmojiGlyph";
import {
  CommunityDiscussionIndicator,
  JumpToLatest,
  OlderMessagesLoader,
  ReplyOptions,
  RoomUnreadDivider,
  SendFailureNotice,
  UnreadJumpPill,
} from "./MessageLines";
import { barScale } from "./Soundwave";

const html = (node: React.ReactElement) => renderToStaticMarkup(node);
const text = (node: React.ReactElement) =>
  html(node)
    .replace(/<[^>]+>/g, "")
    .replace(/&#x27;/g, "'");

describe("message widgets", () => {
  it("a message body given as HTML is sanitised", () => {
    const out = html(
      <ChatMessage
        html={'<b>hi</b><img src=x onerror="alert(1)"><script>alert(2)</script><a href="javascript:alert(3)">x</a>'}
      />,
    );
    expect(out).toContain("<b>hi</b>");
    expect(out).not.toMatch(/onerror|<script|javascript:/);
  });

  it("a plain body marks its mentions, not e-mail addresses", () => {
    const out = html(<ChatMessage text="@ann see ann@example.com" />);
    expect(out.match(/data-component="Mention"/g)).toHaveLength(1);
    expect(out).toContain('data-handle="ann"');
  });

  it.each([
    [<JumpToLatest unseen onJump={() => {}} />, "New messages"],
    [<JumpToLatest unseen={false} onJump={() => {}} />, "Jump to latest"],
    [<OlderMessagesLoader loading />, "Loading earlier messages"],
    [<OlderMessagesLoader loading={false} />, ""],
    [<UnreadJumpPill direction="above" onJump={() => {}} />, "Unread channels above"],
    [<UnreadJumpPill direction="below" onJump={() => {}} />, "Unread channels below"],
    [<SendFailureNotice reason="You're offline." onRetry={() => {}} />, "Not sentYou're offline.Retry"],
    [<RoomUnreadDivider label="New" leaving dayLabel={null} />, ""],
    [<RoomUnreadDivider label="New" leaving dayLabel="Today" />, "Today"],
    [<CommunityDiscussionIndicator count={0} />, ""],
    [<CommunityDiscussionIndicator count={3} variant="label" />, "3 notes"],
    [<ChannelRefChip channel={null} />, "#channel"],
    [<ChannelRefChip channel={{ id: "c", name: "x", deleted: true }} />, "#deleted-channel"],
    [<ChannelRefChip channel={{ id: "c", name: "general" }} />, "#general"],
    [<EmojiGlyph value=":fire:" />, "🔥"],
    [<EmojiGlyph value=":nope_nothing:" />, ":nope_nothing:"],
  ])("case %# shows its text", (node, shown) => {
    expect(text(node)).toBe(shown);
  });

  it("suggested replies are named for their text, with a dismiss button", () => {
    const out = html(<ReplyOptions replies={["Yes", "No", "Later"]} max={2} onPick={() => {}} onDismiss={() => {}} />);
    expect(out).toContain('aria-label="Suggested replies"');
    expect(out.match(/aria-label="Reply: /g)).toHaveLength(2);
    expect(out).toContain('aria-label="Dismiss suggestions"');
  });

  it("a private channel one is not in shows a lock and says so", () => {
    expect(html(<ChannelRefChip channel={{ id: "c", name: "secret", locked: true }} />)).toContain(
      'aria-label="A private channel you are not in"',
    );
  });

  it("the soundwave's bars read bins 2, 5, 8 ... scaled from 0.2 to 1", () => {
    const bins = new Uint8Array(32);
    bins[2] = 255;
    bins[5] = 0;
    expect(barScale(bins, 0)).toBe(1);
    expect(barScale(bins, 1)).toBeCloseTo(0.2);
    expect(barScale(new Uint8Array(4), 6)).toBeCloseTo(0.2);
  });
});
