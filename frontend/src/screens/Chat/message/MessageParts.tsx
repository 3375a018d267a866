import type { ComponentType } from "react";
import type { TranscriptMessage } from "../../../lib/conversations";
import { SilentBoundary } from "../../../ui/SilentBoundary";
import { PellochResearch } from "../../Research/PellochResearch";
import { AppActionCard } from "./cards/AppActionCard";
import { GmailSendCard } from "./cards/GmailSendCard";
import { GroupCard } from "./cards/GroupCard";
import { JoinRequestCard } from "./cards/JoinRequestCard";
import { PathProposalCard } from "./cards/PathProposalCard";
import { PeopleCard } from "./cards/PeopleCard";
import { StoreProducts } from "./cards/StoreProducts";
import { messageParts, type MessagePart, type MessagePartKind } from "./parts";

export interface PartHost {
  /** Sends a message for the user (a proposal's "Start learning"). */
  onProposalBuild?: (text: string) => void;
}

type PartView<K extends MessagePartKind> = ComponentType<{ part: Extract<MessagePart, { kind: K }>; host: PartHost }>;

/** One view per kind of part. */
export const PART_VIEWS: { [K in MessagePartKind]: PartView<K> } = {
  people: ({ part }) => <PeopleCard person={part.person} />,
  group: ({ part }) => <GroupCard link={part.link} />,
  "join-request": ({ part }) => <JoinRequestCard request={part.request} />,
  "research-job": ({ part }) => <PellochResearch jobId={part.jobId} />,
  "path-proposal": ({ part, host }) => <PathProposalCard proposal={part.proposal} onBuild={host.onProposalBuild} />,
  "gmail-send": ({ part }) => <GmailSendCard sendId={part.sendId} to={part.to} subject={part.subject} />,
  products: ({ part }) => <StoreProducts products={part.products} />,
  "app-action": ({ part }) => <AppActionCard actionId={part.actionId} summary={part.summary} />,
};

function PartCard({ part, host }: { part: MessagePart; host: PartHost }) {
  const View = PART_VIEWS[part.kind] as PartView<typeof part.kind>;
  return <View part={part as never} host={host} />;
}

/** The cards under an assistant message; each loads and fails on its own. */
export function MessageParts({
  message,
  showProposals = false,
  streaming = false,
  host = {},
}: {
  message: TranscriptMessage;
  showProposals?: boolean;
  streaming?: boolean;
  host?: PartHost;
}) {
  const parts = messageParts(message, { showProposals, streaming });
  if (parts.length === 0) return null;
  return (
    <div data-component="MessageParts" className="flex flex-col">
      {parts.map((part) => (
        <SilentBoundary key={`${part.kind}:${part.key}`}>
          <PartCard part={part} host={host} />
        </SilentBoundary>
      ))}
    </div>
  );
}
