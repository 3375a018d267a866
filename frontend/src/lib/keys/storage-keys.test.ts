import { describe, expect, it } from "vitest";
import { indexEntriesOf, isPersonalKey, type KeyArea } from "./storage-keys";

describe("key index", () => {
  it.each([
    ["orrivale.onboarding.introResume", true],
    ["orrivale.member-profile.v1:u1", true],
    ["mentor_seed_goal", true],
    ["orrivale.starredCaptures", true],
    ["orrivale-ui", false],
    ["orrivale.agent.keybinds.v1", false],
    ["orrivale.invite.pendingJoin", true],
  ])("%s personal: %s", (key, personal) => {
    expect(isPersonalKey(key)).toBe(personal);
  });
});

describe("key index knows every key the interface keeps", () => {
  // One stored key of each entry and family, as the pages write them.
  const kept: Array<[KeyArea, string]> = [
    ["local", "orrivale_session_token:https://api.orrivale.com"],
    ["local", "orrivale_session_token"],
    ["local", "orrivale_user_id"],
    ["local", "orrivale_logged_out_at"],
    ["local", "orrivale.auth.hasSignedIn"],
    ["local", "orrivale.app_access:u1"],
    ["local", "orrivale.session:u1"],
    ["local", "orrivale_homepage_summary"],
    ["local", "orrivale.titles-asked"],
    ["local", "orrivale-ui"],
    ["local", "channel-cache.u1.dm.c1"],
    ["local", "channel-cache.u1.index.dm"],
    ["local", "channel-list.u1.42"],
    ["local", "spaces-rail.u1"],
    ["local", "orrivale-community-channels"],
    ["local", "orrivale_community_mutes:u1"],
    ["local", "orrivale.community.banner-presets"],
    ["local", "orrivale.oneChat.on"],
    ["local", "orrivale.oneChat.composerHeight"],
    ["local", "orrivale.oneChat.state.u1.42"],
    ["local", "orrivale.oneChat.state.kept"],
    ["local", "orrivale.invite.pendingJoin"],
    ["local", "orrivale.edition-covers.v1"],
    ["local", "orrivale.member-profile.v1:u1"],
    ["local", "discord-claim-ask:g1:m1"],
    ["local", "orrivale.dead-pictures"],
    ["local", "draft.chat:1"],
    ["local", "orrivale.last_pelloch_conversation_id"],
    ["local", "orrivale.general_pelloch_conversation:u1"],
    ["local", "pelloch.queued-sends"],
    ["local", "pelloch:voice-debug"],
    ["local", "new-groups.motion.v1"],
    ["local", "lp4.pelloch.dock"],
    ["local", "lp4.pelloch.dock-width"],
    ["local", "orrivale.margin-note-offsets"],
    ["local", "orrivale.onboarding.draft"],
    ["local", "orrivale.onboarding.stage"],
    ["local", "orrivale.onboarding.introPending"],
    ["local", "orrivale.onboarding.introResume"],
    ["local", "orrivale.onboarding.sessionId"],
    ["local", "orrivale.agent.autoEnableAfterRestart"],
    ["local", "orrivale.agent.enabledPref"],
    ["local", "orrivale.agent.keybinds.v1"],
    ["local", "orrivale.coach.deploy"],
    ["local", "orrivale.coach.session.v1"],
    ["local", "mentor_seed_goal"],
    ["local", "mentor_seed_background"],
    ["local", "mentor_seed_self_reveal"],
    ["local", "mentor_seed_return_route"],
    ["local", "mentor_stop_notice"],
    ["local", "mentor_cursor_report"],
    ["local", "mentor_walkthrough_steps"],
    ["local", "pelloch-island-dock"],
    ["local", "pelloch-island-pill-v2"],
    ["local", "orrivale.localCaptureGroups"],
    ["local", "orrivale.starredCaptures"],
    ["local", "orrivale.admin.invite-email-template"],
    ["local", "orrivale.appearance.v1"],
    ["local", "orrivale.simulator.state"],
    ["local", "sb-abc-auth-token"],
    ["session", "orrivale.reloaded-for-build"],
    ["session", "orrivale.onboarding.introSeen"],
    ["session", "birthday-popper-fired"],
    ["session", "birthday-ribbon-seen"],
    ["session", "skill-tree:autokicked:u1"],
    ["session", "skill-tree:autokicked:anon"],
    ["indexeddb", "orrivale-drafts"],
    ["indexeddb", "orrivale-apps"],
    ["cookie", "ph_session_production"],
  ];

  it.each(kept)("%s %s", (area, key) => {
    expect(indexEntriesOf(key, area)).not.toEqual([]);
  });

  it.each<[KeyArea, string]>([
    ["local", "mentor_unlisted"],
    ["local", "orrivale.reloaded-for-build"],
    ["session", "orrivale_user_id"],
    ["local", "orrivale.oneChat.stateX"],
  ])("does not claim %s %s", (area, key) => {
    expect(indexEntriesOf(key, area)).toEqual([]);
  });
});
