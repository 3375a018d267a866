import { useState } from "react";
import { apiPath } from "../../../../lib/core/api";
import { Button } from "../../../../ui/Button";
import { CardFrame, CardLine, CardUnavailable } from "./CardFrame";
import { useCardRecord } from "../useCardRecord";
import { appName, formatMoney } from "../parts";

interface CheckoutItem {
  id?: string;
  title?: string;
  image?: string;
  options?: string[];
  quantity?: number;
}

interface AppAction {
  status?: string;
  tier?: string;
  toolkit?: string;
  account_label?: string;
  tool_name?: string;
  arguments?: Record<string, unknown>;
  preview?: { merchant?: string; items?: CheckoutItem[]; total?: { amount?: number; currency?: string } } | null;
  logo?: string;
  summary?: string;
}

/** A checkout an app action would make: the merchant, the items and the total. */
export function CheckoutSummary({ preview }: { preview: NonNullable<AppAction["preview"]> }) {
  const amount = preview.total?.amount;
  return (
    <div data-component="CheckoutSummary" className="flex flex-col gap-1">
      {preview.merchant && <p className="type-label-sm">From {preview.merchant}</p>}
      <ul className="flex flex-col gap-1">
        {(preview.items ?? []).map((item, i) => (
          <li key={item.id ?? i} className="flex justify-between gap-2">
            <span>
              {item.title}
              {item.options && item.options.length > 0 && (
                <span className="opacity-70"> {item.options.join(" · ")}</span>
              )}
            </span>
            {typeof item.quantity === "number" && <span>× {item.quantity}</span>}
          </li>
        ))}
      </ul>
      <p className="flex justify-between font-semibold">
        <span>Total</span>
        <span>
          {typeof amount === "number" ? formatMoney(amount, preview.total?.currency) : "Set by the store at checkout"}
        </span>
      </p>
    </div>
  );
}

const argumentValue = (value: unknown) =>
  typeof value === "string" ? value : (JSON.stringify(value, null, 2) ?? String(value));

/** An action in another app that Pelloch wants to take, waiting for approval. */
export function AppActionCard({ actionId, summary }: { actionId: string; summary?: string }) {
  const base = apiPath`/api/pelloch/app-actions/${actionId}`;
  const card = useCardRecord<AppAction>(base);
  const [armed, setArmed] = useState(false);
  if (card.loadFailed && !card.record)
    return <CardUnavailable component="PellochAppActionCard">This action couldn&apos;t be opened.</CardUnavailable>;
  const action = card.record;
  if (!action)
    return (
      <CardFrame component="PellochAppActionCard">
        <p>{summary}</p>
      </CardFrame>
    );
  const toolkit = appName(action.toolkit);
  const tool = appName(action.tool_name, { dropPrefix: false });
  const status = action.status ?? "";
  const twice = action.tier === "ask_twice";
  const fallback = "The app didn't confirm this.";
  const approve = () => {
    if (twice && !armed) {
      setArmed(true);
      return;
    }
    void card.decide(`${base}/approve`, { confirm: true, twice: twice && armed }, fallback);
  };
  const statusLine =
    status === "pending"
      ? null
      : status === "done"
        ? `Done in ${toolkit}.`
        : status === "declined"
          ? "Cancelled. Nothing changed."
          : status === "running"
            ? `Waiting for ${toolkit} to confirm.`
            : `${toolkit} didn't confirm this. Check it there before asking again.`;
  const args = Object.entries(action.arguments ?? {});
  return (
    <CardFrame component="PellochAppActionCard" data-status={status || undefined}>
      <p className="font-semibold">{action.summary ?? summary}</p>
      <p className="type-label-sm opacity-80">{[toolkit, action.account_label, tool].filter(Boolean).join(" · ")}</p>
      {action.preview ? (
        <CheckoutSummary preview={action.preview} />
      ) : (
        args.length > 0 && (
          <dl className="grid grid-cols-[auto_1fr] gap-x-3 gap-y-1">
            {args.map(([name, value]) => (
              <div key={name} className="contents">
                <dt className="opacity-70">{name.replace(/_/g, " ")}</dt>
                <dd className="whitespace-pre-wrap break-words">{argumentValue(value)}</dd>
              </div>
            ))}
          </dl>
        )
      )}
      {status === "pending" && (
        <>
          {armed && <CardLine>This can&apos;t be undone. Tap again to confirm.</CardLine>}
          <div className="flex gap-2">
            <Button size="sm" affordanceId="pelloch.app-action.approve" disabled={card.busy} onClick={approve}>
              {armed ? `Yes, ${tool.toLowerCase()}` : "Approve"}
            </Button>
            <Button
              size="sm"
              variant="secondary"
              affordanceId="pelloch.app-action.decline"
              disabled={card.busy}
              onClick={() => void card.decide(`${base}/decline`, {}, fallback)}
            >
              Cancel
            </Button>
          </div>
        </>
      )}
      {statusLine && <CardLine>{statusLine}</CardLine>}
      {card.error && <CardLine alert>{card.error}</CardLine>}
    </CardFrame>
  );
}
