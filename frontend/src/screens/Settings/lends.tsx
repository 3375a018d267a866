/**
 * The "Apps you lend" card over the one lends client: its list, its narrowing dialog and its
 * take-back, the receipts worded by the card.
 */
import { useState } from "react";
import { fetchOwnLends, takeBackLend, type OwnLend } from "../../lib/lends";
import type { Lend } from "../../lib/settings/lend-receipt";
import { LendNarrowDialog } from "../Lends/LendNarrowDialog";
import type { LendsSource } from "./lends-source";
import { MyLendsCard } from "./MyLendsCard";

const keyOf = (lend: { community_id: string; app: string }) => `${lend.community_id}/${lend.app}`;

function receipt(lend: OwnLend): Lend {
  return {
    community_id: lend.community_id,
    app: lend.app,
    app_name: lend.app_name || lend.app,
    group: lend.group ?? "",
    jobs: lend.jobs.map((j) => ({ id: j.id, title: j.title ?? "" })),
    tools: lend.tools,
    places: lend.places,
    inputs: lend.inputs,
    for_whom: lend.for_whom,
    until: lend.until,
    uses: lend.uses ?? [],
  };
}

/** The card's source: the client's records kept by key, so the dialog narrows the record itself. */
function clientSource(): LendsSource {
  const own = new Map<string, OwnLend>();
  const keep = (lends: OwnLend[] | null) => {
    own.clear();
    for (const lend of lends ?? []) own.set(keyOf(lend), lend);
    return (lends ?? []).map(receipt);
  };
  return {
    list: async () => keep(await fetchOwnLends()),
    end: async (lend) => {
      const record = own.get(keyOf(lend));
      return record ? keep(await takeBackLend(record)) : [...own.values()].map(receipt);
    },
    editor: (lend, done) => {
      const record = own.get(keyOf(lend));
      if (!record) return null;
      return <LendNarrowDialog lend={record} open onClose={() => done(null)} onSaved={(next) => done(keep(next))} />;
    },
  };
}

/** One source a card: its records are the signed-in user's own. */
export function LendsCard() {
  const [source] = useState(clientSource);
  return <MyLendsCard source={source} />;
}
