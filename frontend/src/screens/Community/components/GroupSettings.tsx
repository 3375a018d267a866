/**
 * A group's settings tab (`?tab=settings`): its name, picture and banner, the skin, the members
 * and their roles, invites, who can join, the join line, the channel shown to newcomers, and
 * leaving or deleting. The controls follow the viewer's role; the service checks the same rules
 * and its refusal is shown beside the control.
 */
import { useEffect, useRef, useState, type FormEvent, type ReactNode } from "react";
import { useNavigate } from "react-router-dom";
import { channels } from "../../../lib/channels";
import {
  applyCommunityChanges,
  BANNER_FAILED,
  BANNER_PRESETS,
  communitiesStore,
  confirmsDelete,
  deleteCommunity,
  deleteWarning,
  DEFAULT_WELCOME_LINE,
  GROUP_NAME_MAX,
  GROUP_SKINS,
  isManager,
  JOIN_POLICY_TEXTS,
  LEAVE_WARNING,
  loadCommunity,
  MEMBER_ERRORS,
  memberActions,
  memberName,
  presetName,
  presetUrl,
  rememberPreset,
  removeMember,
  setJoinPolicy,
  setLeaderboardHidden,
  setMemberRole,
  setRoomEdition,
  SETTINGS_ERRORS,
  showcaseChoices,
  skinOf,
  transferOwnership,
  transferQuestion,
  updateCommunity,
  uploadCommunityImage,
  welcomeLineOf,
  type BannerPreset,
  type Community,
  type JoinPolicy,
  type Member,
} from "../../../lib/communities";
import { Button } from "../../../ui/Button";
import { SelectField } from "../../../ui/fields/SelectField";
import { TextArea } from "../../../ui/fields/TextArea";
import { TextInput } from "../../../ui/fields/TextInput";
import { ConfirmDialog } from "../../../ui/overlays/ConfirmDialog";
import { Modal } from "../../../ui/overlays/Modal";
import { SegmentedControl } from "../../../ui/SegmentedControl";
import { GroupInviteSettings } from "../../GroupInvites/InviteSettings";
import { CoachRules } from "./CoachRules";
import { DiscordSettingsSection } from "../../DiscordImport/DiscordSettingsSection";

function Section({ title, children }: { title: string; children: ReactNode }) {
  const id = `group-settings-${title.toLowerCase().replace(/[^a-z]+/g, "-")}`;
  return (
    <section aria-labelledby={id} className="flex flex-col gap-3 border-b border-(--color-divider-subtle) py-4">
      <h2 id={id} className="type-heading-xs">
        {title}
      </h2>
      {children}
    </section>
  );
}

function Failure({ text }: { text: string | null }) {
  return text ? (
    <p role="alert" className="type-body-sm text-(--color-state-error-default)">
      {text}
    </p>
  ) : null;
}

/** Runs one change at a time, keeping its failure's text (the screen's own wording). */
function useChange() {
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const run = async (failure: string, change: () => Promise<void>): Promise<boolean> => {
    if (busy) return false;
    setBusy(true);
    setError(null);
    try {
      await change();
      return true;
    } catch (e) {
      console.warn("[Groups] A settings change failed:", e);
      setError(failure);
      return false;
    } finally {
      setBusy(false);
    }
  };
  return { busy, error, run };
}

function NameSetting({ group }: { group: Community }) {
  const [editing, setEditing] = useState(false);
  const [name, setName] = useState(group.name ?? "");
  const { busy, error, run } = useChange();
  const submit = async (event: FormEvent) => {
    event.preventDefault();
    const next = name.trim();
    if (!next) return;
    const ok = await run(SETTINGS_ERRORS.rename, async () => {
      const saved = await updateCommunity(group.id, { name: next });
      applyCommunityChanges(group.id, { name: saved.name ?? next });
    });
    if (ok) setEditing(false);
  };
  if (!editing)
    return (
      <div className="flex flex-wrap items-center gap-2">
        <span className="type-body-md min-w-0 flex-1 truncate">{group.name}</span>
        <Button
          size="sm"
          variant="secondary"
          onClick={() => {
            setName(group.name ?? "");
            setEditing(true);
          }}
        >
          Change the name
        </Button>
      </div>
    );
  return (
    <form className="flex flex-col gap-2" onSubmit={(e) => void submit(e)}>
      <label htmlFor={`group-name-${group.id}`} className="type-label-md">
        Group name
      </label>
      <TextInput
        id={`group-name-${group.id}`}
        value={name}
        maxLength={GROUP_NAME_MAX}
        autoFocus
        onChange={(e) => setName(e.target.value)}
      />
      <div className="flex flex-wrap gap-2">
        <Button type="submit" size="sm" disabled={busy || !name.trim()}>
          Save the new name
        </Button>
        <Button type="button" size="sm" variant="ghost" onClick={() => setEditing(false)}>
          Keep the current name
        </Button>
      </div>
      <Failure text={error} />
    </form>
  );
}

function LogoSetting({ group }: { group: Community }) {
  const input = useRef<HTMLInputElement>(null);
  const { busy, error, run } = useChange();
  const pick = async (file: File | undefined) => {
    if (!file) return;
    await run(SETTINGS_ERRORS.logo, async () => {
      const saved = await uploadCommunityImage(group.id, "icon", file, file.name);
      applyCommunityChanges(group.id, { icon_url: saved.icon_url ?? null });
    });
    if (input.current) input.current.value = "";
  };
  return (
    <div className="flex flex-col gap-2">
      <div className="flex flex-wrap items-center gap-2">
        {group.icon_url && <img src={group.icon_url} alt="The group's logo" className="size-10 rounded-md" />}
        <Button size="sm" variant="secondary" disabled={busy} onClick={() => input.current?.click()}>
          Change the logo
        </Button>
        <input
          ref={input}
          type="file"
          accept="image/*"
          hidden
          aria-label="The group's logo"
          onChange={(e) => void pick(e.target.files?.[0])}
        />
      </div>
      <Failure text={error} />
    </div>
  );
}

function BannerSetting({ group }: { group: Community }) {
  const [open, setOpen] = useState(false);
  const [chosen, setChosen] = useState<BannerPreset | File | null>(null);
  const input = useRef<HTMLInputElement>(null);
  const { busy, error, run } = useChange();
  const save = async () => {
    if (!chosen) return;
    const ok = await run(typeof chosen === "string" ? BANNER_FAILED : SETTINGS_ERRORS.banner, async () => {
      let picture: Blob = chosen as File;
      if (typeof chosen === "string") {
        const response = await fetch(presetUrl(chosen));
        if (!response.ok) throw new Error(`${presetUrl(chosen)}: ${response.status}`);
        picture = await response.blob();
      }
      const saved = await uploadCommunityImage(
        group.id,
        "banner",
        picture,
        typeof chosen === "string" ? `${chosen}.webp` : chosen.name,
      );
      if (typeof chosen === "string") rememberPreset(group.id, chosen);
      applyCommunityChanges(group.id, { banner_url: saved.banner_url ?? null });
    });
    if (ok) setOpen(false);
  };
  return (
    <div className="flex flex-col gap-2">
      <div>
        <Button size="sm" variant="secondary" onClick={() => (setChosen(null), setOpen(true))}>
          Change the banner
        </Button>
      </div>
      {!open && <Failure text={error} />}
      <Modal
        open={open}
        onClose={() => setOpen(false)}
        id="group-banner"
        title="Change banner"
        footer={
          <Button disabled={busy || !chosen} onClick={() => void save()}>
            Save banner
          </Button>
        }
      >
        <div role="radiogroup" aria-label="Banners" className="grid grid-cols-2 gap-2 sm:grid-cols-3">
          {BANNER_PRESETS.map((preset) => (
            <button
              key={preset}
              type="button"
              role="radio"
              aria-checked={chosen === preset}
              onClick={() => setChosen(preset)}
              className="type-body-xs rounded-md border border-(--color-divider-subtle) p-1 aria-checked:border-(--color-button-primary-bg) aria-checked:ring-2 aria-checked:ring-(--color-button-primary-bg)"
            >
              <img src={presetUrl(preset)} alt="" className="h-12 w-full rounded-sm object-cover" />
              {presetName(preset)}
            </button>
          ))}
        </div>
        <div className="mt-3 flex flex-wrap items-center gap-2">
          <Button size="sm" variant="secondary" onClick={() => input.current?.click()}>
            Upload a picture
          </Button>
          {chosen && typeof chosen !== "string" && <span className="type-body-sm">{chosen.name}</span>}
          <input
            ref={input}
            type="file"
            accept="image/*"
            hidden
            aria-label="A banner picture"
            onChange={(e) => setChosen(e.target.files?.[0] ?? null)}
          />
        </div>
        <Failure text={error} />
      </Modal>
    </div>
  );
}

/** The skin shows at once and goes back to the old one when the service refuses it. */
function SkinSetting({ group }: { group: Community }) {
  const [shown, setShown] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  const current = skinOf(shown ?? group.room_edition).id;
  const choose = async (id: string) => {
    if (id === current) return;
    setShown(id);
    setError(null);
    try {
      await setRoomEdition(group.id, id);
      applyCommunityChanges(group.id, { room_edition: id });
    } catch (e) {
      console.warn("[Groups] The skin was not changed:", e);
      setError(SETTINGS_ERRORS.skin);
    } finally {
      setShown(null);
    }
  };
  return (
    <div className="flex flex-col gap-2">
      <SegmentedControl
        label="The group's look"
        options={GROUP_SKINS.map((s) => ({ value: s.id, label: s.label }))}
        value={current}
        onChange={(id) => void choose(id)}
      />
      <Failure text={error} />
    </div>
  );
}

function MemberRow({ group, viewerId, member }: { group: Community; viewerId: string; member: Member }) {
  const role = group.current_user_role;
  const can = memberActions({ userId: viewerId, role }, member);
  const name = memberName(member);
  const self = member.user_id === viewerId;
  const [asking, setAsking] = useState<"remove" | "transfer" | null>(null);
  const { busy, error, run } = useChange();
  const after = () => void loadCommunity(group.id);
  return (
    <li data-part="member" data-user-id={member.user_id} className="flex flex-col gap-1 py-2">
      <div className="flex flex-wrap items-center gap-2">
        <span className="type-body-md min-w-0 flex-1 truncate">
          {name}
          {self && " (you)"}
        </span>
        {can.changeRole ? (
          <SelectField
            aria-label={`${name}'s role`}
            className="w-32"
            value={member.role ?? "member"}
            disabled={busy}
            options={[
              { value: "member", label: "Member" },
              { value: "admin", label: "Admin" },
            ]}
            onChange={(e) =>
              void run(MEMBER_ERRORS.role, async () => {
                await setMemberRole(group.id, member.user_id, e.target.value as "member" | "admin");
                after();
              })
            }
          />
        ) : (
          <span className="type-label-sm text-(--color-text-secondary)">{member.role ?? "member"}</span>
        )}
        {can.transfer && (
          <Button size="sm" variant="ghost" disabled={busy} onClick={() => setAsking("transfer")}>
            Make owner
          </Button>
        )}
        {can.leaderboard && (
          <Button
            size="sm"
            variant="ghost"
            disabled={busy}
            onClick={() =>
              void run(MEMBER_ERRORS.leaderboard, async () => {
                await setLeaderboardHidden(group.id, member.user_id, !member.leaderboard_hidden);
                after();
              })
            }
          >
            {member.leaderboard_hidden ? "Show on board" : "Hide from board"}
          </Button>
        )}
        {can.remove && (
          <Button size="sm" variant="danger" disabled={busy} onClick={() => setAsking("remove")}>
            Remove member
          </Button>
        )}
      </div>
      <Failure text={error} />
      <ConfirmDialog
        open={asking === "remove"}
        onClose={() => setAsking(null)}
        id="group-remove-member"
        title={`Remove ${name} from this group?`}
        confirmLabel="Remove member"
        failureMessage={MEMBER_ERRORS.remove}
        onConfirm={async () => {
          try {
            await removeMember(group.id, member.user_id);
          } catch {
            return false;
          }
          after();
        }}
      />
      <ConfirmDialog
        open={asking === "transfer"}
        onClose={() => setAsking(null)}
        id="group-transfer"
        tone="primary"
        title={transferQuestion(name)}
        confirmLabel="Make owner"
        failureMessage={MEMBER_ERRORS.transfer}
        onConfirm={async () => {
          try {
            await transferOwnership(group.id, member.user_id);
          } catch {
            return false;
          }
          after();
        }}
      />
    </li>
  );
}

function JoinPolicySetting({ group }: { group: Community }) {
  const { error, run } = useChange();
  const policy: JoinPolicy = group.join_policy === "open" ? "open" : "approval";
  const choose = (next: JoinPolicy) =>
    void run(SETTINGS_ERRORS.save, async () => {
      await setJoinPolicy(group.id, next);
      applyCommunityChanges(group.id, { join_policy: next });
    });
  return (
    <div className="flex flex-col gap-2">
      <SegmentedControl
        label="Who can join"
        options={(["approval", "open"] as const).map((p) => ({ value: p, label: JOIN_POLICY_TEXTS[p].label }))}
        value={policy}
        onChange={choose}
      />
      <p className="type-body-sm text-(--color-text-secondary)">{JOIN_POLICY_TEXTS[policy].detail}</p>
      <Failure text={error} />
    </div>
  );
}

function WelcomeLineSetting({ group }: { group: Community }) {
  const [line, setLine] = useState(welcomeLineOf(group));
  const [saved, setSaved] = useState(false);
  const { busy, error, run } = useChange();
  const submit = async (event: FormEvent) => {
    event.preventDefault();
    setSaved(false);
    const ok = await run(SETTINGS_ERRORS.save, async () => {
      const answer = await updateCommunity(group.id, { welcome_line: line.trim() || DEFAULT_WELCOME_LINE });
      applyCommunityChanges(group.id, { welcome_line: answer.welcome_line ?? null });
    });
    setSaved(ok);
  };
  return (
    <form className="flex flex-col gap-2" onSubmit={(e) => void submit(e)}>
      <label htmlFor={`welcome-line-${group.id}`} className="type-label-md">
        What Chat says when someone joins
      </label>
      <TextArea
        id={`welcome-line-${group.id}`}
        value={line}
        rows={2}
        onChange={(e) => (setLine(e.target.value), setSaved(false))}
      />
      <p className="type-body-sm text-(--color-text-secondary)">
        Chat says this with a Wave button for everyone. Use {"{name}"} for who joined
      </p>
      <div className="flex items-center gap-2">
        <Button type="submit" size="sm" disabled={busy}>
          Save
        </Button>
        {saved && (
          <span role="status" className="type-body-sm">
            Saved
          </span>
        )}
      </div>
      <Failure text={error} />
    </form>
  );
}

function ShowcaseSetting({ group }: { group: Community }) {
  const list = channels.store((s) => s.lists[group.id]);
  const { busy, error, run } = useChange();
  const choices = showcaseChoices(list?.channels ?? []);
  const choose = (value: string) =>
    void run(SETTINGS_ERRORS.save, async () => {
      const answer = await updateCommunity(group.id, { showcase_channel_id: value || null });
      applyCommunityChanges(group.id, { showcase_channel_id: answer.showcase_channel_id ?? null });
    });
  return (
    <div className="flex flex-col gap-2">
      <label htmlFor={`showcase-${group.id}`} className="type-label-md">
        The channel a newcomer is shown
      </label>
      <SelectField
        id={`showcase-${group.id}`}
        value={group.showcase_channel_id ?? ""}
        disabled={busy}
        options={[
          { value: "", label: "Let Coach pick" },
          ...choices.map((c) => ({ value: c.id, label: `#${c.name}` })),
        ]}
        onChange={(e) => choose(e.target.value)}
      />
      <p className="type-body-sm text-(--color-text-secondary)">
        When someone new looks around, Coach shows them this and says why the group has it.
      </p>
      <Failure text={error} />
    </div>
  );
}

function DangerZone({ group, viewerId }: { group: Community; viewerId: string }) {
  const navigate = useNavigate();
  const [asking, setAsking] = useState(false);
  const [typed, setTyped] = useState("");
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const owner = group.current_user_role === "owner";
  const name = group.name ?? "";
  const gone = () => {
    communitiesStore.remove((c) => c.id === group.id, group.id);
    navigate("/social");
  };
  const remove = async () => {
    if (!confirmsDelete(typed, name) || busy) return;
    setBusy(true);
    setError(null);
    try {
      await deleteCommunity(group.id);
      gone();
    } catch (e) {
      console.warn("[Groups] The group was not deleted:", e);
      setError(SETTINGS_ERRORS.delete);
      setBusy(false);
    }
  };
  if (owner)
    return (
      <div className="flex flex-col gap-2">
        <p className="type-body-sm">{deleteWarning(name)}</p>
        <label htmlFor={`delete-confirm-${group.id}`} className="type-label-md">
          Type {name} to confirm
        </label>
        <TextInput
          id={`delete-confirm-${group.id}`}
          value={typed}
          autoComplete="off"
          onChange={(e) => setTyped(e.target.value)}
        />
        <div>
          <Button variant="danger" disabled={busy || !confirmsDelete(typed, name)} onClick={() => void remove()}>
            Delete group
          </Button>
        </div>
        <Failure text={error} />
      </div>
    );
  return (
    <div className="flex flex-col gap-2">
      <div>
        <Button variant="danger" onClick={() => setAsking(true)}>
          Leave group
        </Button>
      </div>
      <ConfirmDialog
        open={asking}
        onClose={() => setAsking(false)}
        id="group-leave"
        title="Leave group"
        body={LEAVE_WARNING}
        confirmLabel="Yes, leave group"
        failureMessage={SETTINGS_ERRORS.leave}
        onConfirm={async () => {
          try {
            await removeMember(group.id, viewerId);
          } catch (e) {
            console.warn("[Groups] Leaving failed:", e);
            return false;
          }
          gone();
        }}
      />
    </div>
  );
}

export function GroupSettings({
  group,
  viewerId,
  members,
}: {
  group: Community;
  viewerId: string | null;
  members: readonly Member[];
}) {
  const role = group.current_user_role;
  const manager = isManager(role);
  // The newcomer's channel is picked from the channel list.
  useEffect(() => {
    if (manager) void channels.loadList(group.id).catch(() => {});
  }, [group.id, manager]);
  const active = members.filter((m) => m.status === "active" || m.status === undefined);
  return (
    <div data-component="GroupSettings" className="mx-auto flex w-full max-w-2xl flex-col overflow-y-auto px-4 pb-8">
      <h2 className="sr-only">Group settings</h2>
      {manager && (
        <Section title="Identity">
          <NameSetting group={group} />
          <LogoSetting group={group} />
          <BannerSetting group={group} />
          <SkinSetting group={group} />
        </Section>
      )}
      <Section title={`${active.length} members`}>
        <ul className="flex flex-col divide-y divide-(--color-divider-subtle)">
          {viewerId && active.map((m) => <MemberRow key={m.user_id} group={group} viewerId={viewerId} member={m} />)}
        </ul>
      </Section>
      {manager && (
        <>
          <div className="border-b border-(--color-divider-subtle) py-4">
            <GroupInviteSettings communityId={group.id} />
          </div>
          <Section title="Who can join">
            <JoinPolicySetting group={group} />
          </Section>
          <Section title="When someone joins">
            <WelcomeLineSetting group={group} />
          </Section>
          <Section title="Show newcomers">
            <ShowcaseSetting group={group} />
          </Section>
        </>
      )}
      {group.coach_id && <CoachRules communityId={group.id} />}
      {/* Shown only to a member of a group that came from Discord, or to an admin who may bring a server. */}
      <DiscordSettingsSection communityId={group.id} isAdmin={role === "owner" || role === "admin"} />
      {viewerId && (
        <Section title="Danger zone">
          <DangerZone group={group} viewerId={viewerId} />
        </Section>
      )}
    </div>
  );
}
