import { useEffect, useRef, useState } from "react";
import { Avatar } from "../../../ui/avatars/Avatar";
import { Button } from "../../../ui/Button";
import { useAutoGrow } from "../../../ui/fields/auto-grow";
import { serviceUrl } from "../../../lib/core/links";
import { faceName, OFFER_WORD_LIMITS, offerHeader, offerLabel, type Offer } from "../transcript-rules";
import { OfferMemberCard, OfferPersonDetails, OfferProfileSheet, useOfferMember } from "./OfferMember";

const FOLD_AT = 120;

function Words({ offer, words, onChange }: { offer: Offer; words: string; onChange: (words: string) => void }) {
  const limit = OFFER_WORD_LIMITS[offer.kind];
  const [editing, setEditing] = useState(false);
  const [open, setOpen] = useState(false);
  const field = useRef<HTMLTextAreaElement | null>(null);
  useAutoGrow(field, words);
  useEffect(() => {
    const area = field.current;
    if (!editing || !area) return;
    area.focus();
    area.setSelectionRange(area.value.length, area.value.length);
  }, [editing]);
  if (!limit) return words ? <p className="line-clamp-3 whitespace-pre-wrap">{words}</p> : null;
  if (editing)
    return (
      <label className="flex flex-col gap-1">
        <span className="type-label-sm">Your answer</span>
        <textarea
          ref={field}
          value={words}
          maxLength={limit}
          onChange={(e) => onChange(e.target.value)}
          className="w-full resize-none rounded-md border p-2"
        />
      </label>
    );
  const folded = words.length > FOLD_AT && !open;
  return (
    <div className="flex flex-col gap-1">
      <p className={`whitespace-pre-wrap ${folded ? "line-clamp-3" : ""}`}>{words}</p>
      <div className="flex gap-2">
        {words.length > FOLD_AT && (
          <button type="button" className="underline" onClick={() => setOpen((o) => !o)}>
            {open ? "Show less" : "Show all"}
          </button>
        )}
        <button
          type="button"
          className="underline"
          data-affordance-id="pelloch.offer.edit"
          data-affordance-label="Change the words"
          onClick={() => setEditing(true)}
        >
          Edit
        </button>
      </div>
    </div>
  );
}

/**
 * Something Pelloch offers to do for the user (a message, a post, lending, joining a group), with
 * the words it would send; the user accepts it, changes the words first, or declines.
 */
export function OfferCard({
  offer,
  onAccept,
  onDecline,
}: {
  offer: Offer;
  onAccept: (words: string) => void;
  onDecline: () => void;
}) {
  const [words, setWords] = useState(offer.detail ?? "");
  const memberId = offer.kind === "send_message" ? offer.member_id : undefined;
  const member = useOfferMember(memberId);
  const [profileOpen, setProfileOpen] = useState(false);
  // A member with a goal line gets their card beside the text, with the details under it.
  const memberCard = member?.profile.orrivale ? member : null;
  const primary = offer.primary ?? offerLabel(offer);
  useEffect(() => setWords(offer.detail ?? ""), [offer.offer_id, offer.detail]);
  const picture =
    offer.kind === "join_community"
      ? (offer.banner_url ?? offer.image_url)
      : offer.kind === "post"
        ? (offer.image_url ?? offer.banner_url)
        : offer.image_url;
  const image = serviceUrl(picture, { media: true });
  return (
    <section
      data-component="OfferCard"
      data-offer-id={offer.offer_id}
      data-kind={offer.kind}
      aria-label={offerLabel(offer)}
      className="mb-2 flex flex-col gap-2 rounded-xl border border-[var(--color-border-default)] p-3"
    >
      <div className="flex gap-3">
        <div className="flex min-w-0 flex-1 flex-col gap-1">
          <p className="font-semibold">{offerHeader(offer)}</p>
          {offer.subtitle && <p className="type-label-sm opacity-80">{offer.subtitle}</p>}
          {offer.faces.length > 0 && (
            <ul className="flex flex-wrap items-center gap-2">
              {offer.faces.map((face, i) => (
                <li key={face.id ?? i} className="flex items-center gap-1">
                  <Avatar name={faceName(face)} src={face.avatar_url} size="xs" />
                  <span className="type-label-sm">{faceName(face)}</span>
                </li>
              ))}
            </ul>
          )}
          {memberCard ? <OfferPersonDetails member={memberCard} why={offer.why} /> : offer.why && <p>{offer.why}</p>}
        </div>
        {memberCard ? (
          <OfferMemberCard member={memberCard.profile} />
        ) : (
          image && <img src={image} alt="" className="h-16 w-16 shrink-0 rounded-lg object-cover" />
        )}
      </div>
      <Words offer={offer} words={words} onChange={setWords} />
      <div className="flex justify-end gap-2">
        {memberId && (
          <Button
            size="sm"
            variant="ghost"
            className="mr-auto"
            affordanceId="pelloch.offer.profile"
            onClick={() => setProfileOpen(true)}
          >
            View profile
          </Button>
        )}
        {offer.secondary && (
          <Button size="sm" variant="secondary" affordanceId="pelloch.offer.decline" onClick={onDecline}>
            {offer.secondary}
          </Button>
        )}
        <Button size="sm" affordanceId="pelloch.offer.accept" onClick={() => onAccept(words)}>
          {primary}
        </Button>
      </div>
      {memberId && (
        <OfferProfileSheet
          open={profileOpen}
          onClose={() => setProfileOpen(false)}
          name={member?.profile.displayName ?? offer.title}
          member={member}
          primary={primary}
          onAccept={() => onAccept(words)}
        />
      )}
    </section>
  );
}
