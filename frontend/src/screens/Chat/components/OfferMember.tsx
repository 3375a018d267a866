import { useEffect, useMemo, useState } from "react";
import { Avatar } from "../../../ui/avatars/Avatar";
import { Button } from "../../../ui/Button";
import { Modal } from "../../../ui/overlays/Modal";
import { serviceUrl } from "../../../lib/core/links";
import { useSession } from "../../../lib/session";
import { commonGround, loadProfileById, memberProfileOf, type MemberProfile } from "../../../lib/people/member-profile";

/** How many reasons from profile matching an offer shows. */
const REASONS_SHOWN = 2;

export interface OfferMember {
  profile: MemberProfile;
  /** What the viewer has in common with the member, at most two. */
  reasons: string[];
}

/** The member a message offer is about, and what the signed-in user has in common with them. */
export function useOfferMember(memberId: string | undefined): OfferMember | null {
  const session = useSession();
  const [loaded, setLoaded] = useState<{ id: string; profile: MemberProfile | null } | null>(null);
  useEffect(() => {
    if (!memberId) return;
    let live = true;
    loadProfileById(memberId).then(
      (profile) => live && setLoaded({ id: memberId, profile: profile ? memberProfileOf(profile) : null }),
      () => live && setLoaded({ id: memberId, profile: null }),
    );
    return () => {
      live = false;
    };
  }, [memberId]);
  const viewer = session.profile;
  return useMemo(() => {
    const profile = loaded && loaded.id === memberId ? loaded.profile : null;
    if (!profile) return null;
    const reasons = viewer ? commonGround(memberProfileOf(viewer), profile).reasons.slice(0, REASONS_SHOWN) : [];
    return { profile, reasons };
  }, [loaded, memberId, viewer]);
}

/** The member's card beside an offer's text: portrait, name and the line they work toward. */
export function OfferMemberCard({ member }: { member: MemberProfile }) {
  return (
    <figure
      data-component="OfferMemberCard"
      className="flex w-36 shrink-0 flex-col items-center gap-1 rounded-xl border border-[var(--color-border-default)] p-2 text-center"
    >
      <Avatar name={member.displayName} src={serviceUrl(member.avatarUrl, { media: true }) ?? undefined} size="md" />
      <figcaption className="flex flex-col gap-0.5">
        <span className="font-semibold">{member.displayName}</span>
        <span className="type-label-sm opacity-80">{member.orrivale}</span>
      </figcaption>
    </figure>
  );
}

/** Why this person: what the user has in common with them (else the offer's why), and what they build. */
export function OfferPersonDetails({ member, why }: { member: OfferMember; why?: string }) {
  const project = member.profile.building[0];
  const common = member.reasons.length > 0;
  return (
    <dl data-component="OfferPersonDetails" className="flex flex-col gap-1">
      {(common || why) && (
        <>
          <dt className="type-label-sm font-semibold">{common ? "In common" : "Why"}</dt>
          {common ? member.reasons.map((reason) => <dd key={reason}>{reason}</dd>) : <dd>{why}</dd>}
        </>
      )}
      {project && (
        <>
          <dt className="type-label-sm font-semibold">Building</dt>
          <dd>
            {project.title}
            {project.line && <span className="opacity-80"> · {project.line}</span>}
          </dd>
        </>
      )}
    </dl>
  );
}

/** The member's profile over the chat, with the offer's own button. */
export function OfferProfileSheet({
  open,
  onClose,
  name,
  member,
  primary,
  onAccept,
}: {
  open: boolean;
  onClose: () => void;
  name: string;
  member: OfferMember | null;
  primary: string;
  onAccept: () => void;
}) {
  return (
    <Modal
      open={open}
      onClose={onClose}
      id="pelloch-offer-profile"
      placement="bottom"
      title={name}
      footer={
        <Button
          size="sm"
          affordanceId="pelloch.offer.profile.accept"
          onClick={() => {
            onClose();
            onAccept();
          }}
        >
          {primary}
        </Button>
      }
    >
      <div data-component="OfferProfileSheet" className="flex flex-col gap-2">
        <p className="type-label-sm uppercase opacity-70">Profile</p>
        {member?.profile.orrivale && <p>{member.profile.orrivale}</p>}
        {member && member.reasons.length > 0 && (
          <section className="flex flex-col gap-1">
            <h3 className="type-label-sm font-semibold">In common</h3>
            <ul className="list-disc pl-5">
              {member.reasons.map((reason) => (
                <li key={reason}>{reason}</li>
              ))}
            </ul>
          </section>
        )}
      </div>
    </Modal>
  );
}
