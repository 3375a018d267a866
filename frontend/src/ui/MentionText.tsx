import { Fragment, type ReactNode } from "react";
import { CustomLink } from "./CustomLink";
import { encodePathSegment } from "../lib/core/api-path";

export interface MentionMember {
  id: string;
  /** The member's handle now (a mention may carry an older one). */
  handle: string;
}

export type TextRun = { kind: "text"; text: string } | { kind: "mention"; handle: string };

/** Splits text into plain runs and mentions: an at sign, not after a word character, then a handle. */
export function splitMentions(text: string): TextRun[] {
  const runs: TextRun[] = [];
  const pattern = /(^|[^\w@])@([A-Za-z0-9_][A-Za-z0-9_.-]*[A-Za-z0-9_]|[A-Za-z0-9_])/g;
  let last = 0;
  for (const match of text.matchAll(pattern)) {
    const start = match.index! + match[1]!.length;
    if (start > last) runs.push({ kind: "text", text: text.slice(last, start) });
    runs.push({ kind: "mention", handle: match[2]! });
    last = start + 1 + match[2]!.length;
  }
  if (last < text.length) runs.push({ kind: "text", text: text.slice(last) });
  return runs;
}

/** A member's name as a link to the profile, or a button that opens a profile card. */
export function ProfileLink({
  userId,
  children,
  onOpenCard,
}: {
  userId: string;
  children: ReactNode;
  onOpenCard?: (userId: string) => void;
}) {
  const classes =
    "rounded-sm bg-(--color-text-link)/12 px-0.5 text-(--color-text-link) hover:bg-(--color-text-link)/20";
  if (onOpenCard) {
    return (
      <button type="button" data-component="ProfileLink" className={classes} onClick={() => onOpenCard(userId)}>
        {children}
      </button>
    );
  }
  return (
    <CustomLink href={`/profile/${encodePathSegment(userId)}`} data-component="ProfileLink" className={classes}>
      {children}
    </CustomLink>
  );
}

/** Text whose known mentions become profile links showing the member's current handle. */
export function MentionText({
  text,
  members,
  onOpenCard,
}: {
  text: string;
  /** Known members by any handle they have had, lower-cased. */
  members: ReadonlyMap<string, MentionMember>;
  onOpenCard?: (userId: string) => void;
}) {
  return (
    <span data-component="MentionText">
      {splitMentions(text).map((run, i) => {
        if (run.kind === "text") return <Fragment key={i}>{run.text}</Fragment>;
        const member = members.get(run.handle.toLowerCase());
        if (!member) return <Fragment key={i}>@{run.handle}</Fragment>;
        return (
          <ProfileLink key={i} userId={member.id} onOpenCard={onOpenCard}>
            @{member.handle}
          </ProfileLink>
        );
      })}
    </span>
  );
}
