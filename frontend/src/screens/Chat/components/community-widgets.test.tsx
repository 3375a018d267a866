import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { setRealtimeSource, type RealtimeFrame } from "../../../lib/core/realtime-source";
import { ApiError } from "../../../lib/core/api-error";
import { CustomEmojiProvider, useCustomEmojis } from "../custom-emoji";
import type { CustomEmoji } from "../emoji";
import {
  ChannelAttachments,
  ChannelCategoryHeader,
  ChannelNavItem,
  iconWeightFor,
  LONG_PRESS_MS,
} from "./ChannelWidgets";
import {
  argumentRows,
  CoachFaceButton,
  CoachLendCallCard,
  CoachLendMomentCard,
  CoachWorkingNote,
  type LendCallState,
} from "./CoachWidgets";
import { LiveBrowserKeyboard, LIVE_KEYBOARD_TEXTS, liveKeyboardError } from "./LiveBrowserKeyboard";
import { FeedbackNotes, PinnedMessagesPopover } from "./PinnedMessages";
import { INVITE_INTRO, RoomInviteCard, RoomJoinLine } from "./RoomLines";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let host: HTMLElement;
let root: Root;

beforeEach(() => {
  host = document.createElement("div");
  document.body.append(host);
  root = createRoot(host);
});
afterEach(() => {
  act(() => root.unmount());
  host.remove();
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

const show = (node: React.ReactElement) => act(() => root.render(node));
const button = (name: string) => {
  const found = [...host.querySelectorAll("button")].find(
    (b) => (b.getAttribute("aria-label") ?? b.textContent) === name,
  );
  if (!found) throw new Error(`no button "${name}" in ${host.innerHTML}`);
  return found;
};
const click = (name: string) => act(() => button(name).click());
const settle = () => act(async () => {});

function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

describe("the room's lines", () => {
  it("a join line stacks at most three faces, waves once, and offers deletion to moderators only", () => {
    const people = ["a", "b", "c", "d"].map((id) => ({ userId: id, name: id.toUpperCase() }));
    const onWave = vi.fn();
    show(<RoomJoinLine people={people} text="A, B and 2 others joined" time="10:42" waved={false} onWave={onWave} />);
    expect(host.querySelectorAll('[data-component="Avatar"], img, [aria-label]').length).toBeGreaterThan(0);
    expect(host.querySelector(".-space-x-2")!.children).toHaveLength(3);
    click("👋 Wave");
    expect(onWave).toHaveBeenCalledOnce();
    expect(host.querySelector('[aria-label="Delete this line"]')).toBeNull();
    show(<RoomJoinLine people={people} text="x" time="t" waved onWave={onWave} onDelete={() => {}} />);
    expect(button("Waved").disabled).toBe(true);
    expect(button("Delete this line")).toBeTruthy();
  });

  it("the invite card makes the link, copies it and says so; a failure shows its text and lets it try again", async () => {
    const writes: string[] = [];
    vi.stubGlobal("isSecureContext", true);
    vi.stubGlobal("navigator", { clipboard: { writeText: async (t: string) => void writes.push(t) } });
    const first = deferred<string>();
    const makeLink = vi.fn(() => first.promise);
    show(<RoomInviteCard makeLink={makeLink} />);
    expect(host.textContent).toContain(INVITE_INTRO);
    click("Copy invite link");
    expect(button("Making link…").disabled).toBe(true);
    await act(async () => first.resolve("https://orrivale.example/i/abc"));
    expect(writes).toEqual(["https://orrivale.example/i/abc"]);
    expect(button("Link copied")).toBeTruthy();

    show(<RoomInviteCard key="again" makeLink={() => Promise.reject(new Error("Invites are off in this group."))} />);
    click("Copy invite link");
    await settle();
    expect(host.querySelector('[role="alert"]')!.textContent).toBe("Invites are off in this group.");
    expect(button("Copy invite link").disabled).toBe(false);
  });
});

describe("the channel list", () => {
  it.each([
    ["list-bullets", true, "bold"],
    ["hash", true, "bold"],
    ["megaphone", true, "fill"],
    ["megaphone", false, "regular"],
    ["list", false, "regular"],
  ] as const)("icon %s active=%s takes the %s weight", (icon, active, weight) => {
    expect(iconWeightFor(icon, active)).toBe(weight);
  });

  it("labels its unread count with the channel, shows the attention dot only without a count, and dims when muted", () => {
    show(<ChannelNavItem icon="hash" label="general" unread={3} attention onSelect={() => {}} muted />);
    expect(host.querySelector('[data-component="UnreadBadge"]')!.getAttribute("aria-label")).toBe(
      "3 unread in general",
    );
    expect(host.querySelector('[data-component="AttentionDot"]')).toBeNull();
    expect(host.querySelector("button")!.style.opacity).toBe("0.5");
    show(<ChannelNavItem icon="hash" label="general" attention onSelect={() => {}} />);
    expect(host.querySelector('[data-component="AttentionDot"]')).not.toBeNull();
  });

  it("a long touch press opens the item menu instead of the channel; a right click opens it at the pointer", () => {
    vi.useFakeTimers();
    const onSelect = vi.fn();
    const onMenu = vi.fn();
    show(<ChannelNavItem icon="hash" label="general" onSelect={onSelect} onMenu={onMenu} />);
    const item = host.querySelector("button")!;
    const pointer = (type: string) =>
      item.dispatchEvent(
        Object.assign(new MouseEvent(type, { bubbles: true, clientX: 30, clientY: 40 }), { pointerType: "touch" }),
      );
    act(() => pointer("pointerdown"));
    act(() => vi.advanceTimersByTime(LONG_PRESS_MS));
    act(() => pointer("pointerup"));
    act(() => item.click());
    expect(onMenu).toHaveBeenCalledWith({ x: 30, y: 40 });
    expect(onSelect).not.toHaveBeenCalled();
    // A short press is a plain choice.
    act(() => pointer("pointerdown"));
    act(() => vi.advanceTimersByTime(LONG_PRESS_MS / 2));
    act(() => pointer("pointerup"));
    act(() => item.click());
    expect(onSelect).toHaveBeenCalledOnce();
    expect(onMenu).toHaveBeenCalledOnce();
    act(() => item.dispatchEvent(new MouseEvent("contextmenu", { bubbles: true, clientX: 5, clientY: 6 })));
    expect(onMenu).toHaveBeenLastCalledWith({ x: 5, y: 6 });
  });

  it("a folded category names its channel count and offers adding a channel", () => {
    const onAdd = vi.fn();
    show(<ChannelCategoryHeader name="Projects" folded channelCount={4} onToggle={() => {}} onAdd={onAdd} />);
    expect(button("Projects, 4 channels").getAttribute("aria-expanded")).toBe("false");
    click("Add a channel to Projects");
    expect(onAdd).toHaveBeenCalledOnce();
  });

  it.each([
    ["Enter saves a changed name, trimmed", "  Work  ", "Enter", ["Work"]],
    ["blur saves a changed name", "Work", "blur", ["Work"]],
    ["Escape cancels", "Work", "Escape", []],
    ["an unchanged name is not saved", "Projects", "Enter", []],
    ["an empty name is not saved", "   ", "Enter", []],
    ["a name is cut at 60 characters", "x".repeat(70), "Enter", ["x".repeat(60)]],
  ])("renaming in place: %s", (_, typed, how, saved) => {
    const onRename = vi.fn();
    const onRenameEnd = vi.fn();
    show(
      <ChannelCategoryHeader
        name="Projects"
        folded={false}
        channelCount={2}
        onToggle={() => {}}
        renaming
        onRename={onRename}
        onRenameEnd={onRenameEnd}
      />,
    );
    const input = host.querySelector("input")!;
    act(() => {
      const set = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!;
      set.call(input, typed);
      input.dispatchEvent(new Event("input", { bubbles: true }));
    });
    act(() => {
      if (how === "blur") input.blur();
      else input.dispatchEvent(new KeyboardEvent("keydown", { key: how, bubbles: true }));
    });
    // A blur after Enter or Escape (the field going away) must not save a second time.
    act(() => input.blur());
    expect(onRename.mock.calls.map((c) => c[0])).toEqual(saved);
    expect(onRenameEnd).toHaveBeenCalledOnce();
  });

  it("attachments: pictures in the gallery open the lightbox, files are download rows, unsafe links are not offered", () => {
    show(
      <ChannelAttachments
        attachments={[
          { id: "1", name: "cat.png", url: "https://files.example/cat.png", contentType: "image/png" },
          {
            id: "2",
            name: "notes.pdf",
            url: "https://files.example/notes.pdf",
            contentType: "application/pdf",
            size: 2048,
          },
          { id: "3", name: "evil.html", url: "javascript:alert(1)", contentType: "text/html" },
        ]}
      />,
    );
    const rows = [...host.querySelectorAll('[data-component="ChannelAttachmentRow"]')];
    expect(rows.map((r) => r.tagName)).toEqual(["A", "SPAN"]);
    expect(rows[0]!.getAttribute("href")).toBe("https://files.example/notes.pdf");
    expect(rows[0]!.textContent).toContain("2 KB");
    expect(host.innerHTML).not.toContain("javascript:");
    click("Open cat.png");
    expect(document.body.querySelector('img[alt="cat.png"][src="https://files.example/cat.png"]')).not.toBeNull();
  });
});

describe("pinned messages and feedback notes", () => {
  it("the pinned list names its count, shows 'Attachment' for a text-less message, and jumps to the chosen one", () => {
    const onJump = vi.fn();
    show(
      <PinnedMessagesPopover
        pinned={[
          { id: "m1", text: "Meet at 6", author: "Ann", time: "Mon" },
          { id: "m2", text: "  ", author: "Bo", time: "Tue" },
        ]}
        onJump={onJump}
      />,
    );
    click("Pinned messages, 2");
    const items = [...host.querySelectorAll('[data-component="PinnedMessages"] button')];
    expect(items.map((b) => b.textContent)).toEqual(["Meet at 6Ann · Mon", "AttachmentBo · Tue"]);
    act(() => (items[1] as HTMLButtonElement).click());
    expect(onJump).toHaveBeenCalledWith("m2");
    expect(host.querySelector('[data-component="PinnedMessages"]')).toBeNull();
  });

  it("a note's number shows and hides what the coach was told", () => {
    show(
      <FeedbackNotes
        notes={[
          { text: "Too long", told: "Keep it under a minute" },
          { text: "b", told: "c" },
        ]}
      />,
    );
    expect(host.textContent).not.toContain("Keep it under a minute");
    click("Note 1: what the coach was told");
    expect(host.textContent).toContain("Keep it under a minute");
    expect(host.textContent).not.toContain("c");
    click("Note 1: what the coach was told");
    expect(host.textContent).not.toContain("Keep it under a minute");
  });
});

describe("the coach's widgets", () => {
  it("the working note cancels, and says so when cancelling failed", async () => {
    const attempt = deferred<void>();
    show(<CoachWorkingNote waiting onCancel={() => attempt.promise} />);
    expect(host.textContent).toContain("Waiting for Coach, it's finishing something first");
    click("Cancel");
    expect(button("Cancelling…").disabled).toBe(true);
    await act(async () => attempt.reject(new Error("no")));
    expect(host.querySelector('[role="alert"]')!.textContent).toBe("Didn't go through. Try again.");
    expect(button("Cancel").disabled).toBe(false);
  });

  it("a call's arguments read shortest first, each value cut at 400 characters", () => {
    const rows = argumentRows({ body: "b".repeat(500), to: "ann@example.com", n: 3, tags: ["x"] });
    expect(rows.map(([name]) => name)).toEqual(["n", "tags", "to", "body"]);
    expect(rows[3]![1]).toBe(`${"b".repeat(400)}…`);
    expect(rows[1]![1]).toBe('["x"]');
  });

  it.each<[LendCallState, boolean, string]>([
    ["pending", false, "Waiting on Ann"],
    ["running", true, "Running…"],
    ["done", false, "Done"],
    ["failed", true, "Didn't go through"],
    ["declined", true, "Not now"],
    ["declined", false, "Ann said not now"],
  ])("a lend call in state %s (lender: %s) reads %s", (state, isLender, shown) => {
    show(
      <CoachLendCallCard
        tool="Send e-mail"
        app="Mail"
        args={{}}
        state={state}
        lenderName="Ann"
        isLender={isLender}
        onRun={() => {}}
        onDecline={() => {}}
      />,
    );
    expect(host.querySelector('[role="status"]')!.textContent).toBe(shown);
  });

  it("a pending call asks its lender only, naming their app", () => {
    const onRun = vi.fn();
    show(
      <CoachLendCallCard
        tool="Send e-mail"
        app="Mail"
        args={{ to: "x" }}
        state="pending"
        lenderName="Ann"
        isLender
        onRun={onRun}
        onDecline={() => {}}
      />,
    );
    expect(host.textContent).toContain("Send e-mail · your Mail");
    click("Run");
    expect(onRun).toHaveBeenCalledOnce();
    expect(button("Not now")).toBeTruthy();
  });

  it("the lend moment counts the apps, shows at most six logos and asks for one more or the first", () => {
    const apps = Array.from({ length: 7 }, (_, i) => ({ name: `App ${i}`, logoUrl: `https://l.example/${i}.png` }));
    show(<CoachLendMomentCard app="Calendar" job="Plan the trip" lent={apps} youLent onLend={() => {}} />);
    expect(host.textContent).toContain("For “Plan the trip”");
    expect(host.textContent).toContain("Coach can use 7 apps");
    expect(host.querySelectorAll("img")).toHaveLength(6);
    expect(button("Lend another")).toBeTruthy();
    show(<CoachLendMomentCard app="Calendar" job="j" lent={apps.slice(0, 1)} youLent={false} onLend={() => {}} />);
    expect(host.textContent).toContain("Coach can use 1 app");
    expect(button("Lend yours")).toBeTruthy();
  });

  it("the face button names what the coach can use, or what it can do", () => {
    show(<CoachFaceButton apps={[{ name: "Mail" }, { name: "Calendar" }]} onClick={() => {}} />);
    expect(host.querySelector("button")!.getAttribute("aria-label")).toBe("Coach: can use Mail, Calendar");
    show(<CoachFaceButton apps={[]} onClick={() => {}} />);
    expect(host.querySelector("button")!.getAttribute("aria-label")).toBe("Coach: what it can do here");
  });
});

describe("the live browser keyboard", () => {
  const touch = (coarse: boolean) =>
    vi.stubGlobal("matchMedia", (query: string) => ({
      matches: coarse && query === "(hover: none)",
      addEventListener() {},
      removeEventListener() {},
    }));

  it.each([
    [new ApiError(409, "The page has no focused field."), "The page has no focused field."],
    [new ApiError(502, "Bad gateway"), LIVE_KEYBOARD_TEXTS.sendFailed],
    [new TypeError("Failed to fetch"), LIVE_KEYBOARD_TEXTS.sendFailed],
  ])("a failed send shows the right text (%#)", (error, shown) => {
    expect(liveKeyboardError(error)).toBe(shown);
  });

  it("shows on touch devices only, types the text, sends it with Return, and explains a refused paste", async () => {
    touch(false);
    // The page takes the first text and not the second.
    const send = vi.fn().mockResolvedValueOnce(true).mockResolvedValueOnce(false);
    show(<LiveBrowserKeyboard send={send} />);
    expect(host.innerHTML).toBe("");
    act(() => root.unmount());
    root = createRoot(host);
    touch(true);
    vi.stubGlobal("navigator", {
      clipboard: { readText: () => Promise.reject(new DOMException("no", "NotAllowedError")) },
    });
    show(<LiveBrowserKeyboard send={send} />);
    expect(host.textContent).toContain(LIVE_KEYBOARD_TEXTS.hint);
    const field = host.querySelector("textarea")!;
    act(() => {
      Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, "value")!.set!.call(field, "hello");
      field.dispatchEvent(new Event("input", { bubbles: true }));
    });
    click("Type");
    await settle();
    expect(field.value).toBe("");
    act(() => {
      Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, "value")!.set!.call(field, "there");
      field.dispatchEvent(new Event("input", { bubbles: true }));
    });
    click("Enter");
    await settle();
    expect(send.mock.calls).toEqual([[{ text: "hello", enter: false }], [{ text: "there", enter: true }]]);
    // Not typed: the text stays for another try.
    expect(field.value).toBe("there");
    expect(host.querySelector('[role="alert"]')!.textContent).toBe(LIVE_KEYBOARD_TEXTS.sendFailed);
    click("Paste");
    await settle();
    expect(host.querySelector('[role="alert"]')!.textContent).toBe(LIVE_KEYBOARD_TEXTS.pasteRefused);
  });
});

describe("the custom emojis of a screen", () => {
  let frames: ((frame: RealtimeFrame) => void) | null;
  let detach: () => void;
  beforeEach(() => {
    frames = null;
    detach = setRealtimeSource({
      isConnected: () => true,
      subscribe(handler) {
        frames = handler;
        return () => (frames = null);
      },
      askQuiet: async () => null,
    });
  });
  afterEach(() => detach());

  function Names() {
    const { label, emojis, lookup } = useCustomEmojis();
    return (
      <p>
        {label}: {emojis.map((e) => e.name).join(",")} {lookup("party")?.image_url ?? "-"}
      </p>
    );
  }
  const emoji = (name: string): CustomEmoji => ({ name, image_url: `https://e.example/${name}.png` });

  it("reload on their group's update, not another group's, and after a gap that changed their scope", async () => {
    const lists = [[emoji("party")], [emoji("party"), emoji("wave")], [emoji("cake")]];
    const load = vi.fn(async () => lists[Math.min(load.mock.calls.length - 1, lists.length - 1)]!);
    show(
      <CustomEmojiProvider communityId="g1" load={load}>
        <Names />
      </CustomEmojiProvider>,
    );
    await settle();
    expect(host.textContent).toBe("This group: party https://e.example/party.png");
    await act(async () => frames!({ type: "community.emojis.updated", community_id: "g2" }));
    expect(load).toHaveBeenCalledTimes(1);
    await act(async () => frames!({ type: "community.emojis.updated", community_id: "g1" }));
    expect(host.textContent).toBe("This group: party,wave https://e.example/party.png");
    const connected = (changed: string[] | null) =>
      act(async () => void window.dispatchEvent(new CustomEvent("sse:connected", { detail: { changed } })));
    await connected(["community:g2:emojis", "dm:c1"]);
    expect(load).toHaveBeenCalledTimes(2);
    await connected(["community:g1:emojis"]);
    expect(load).toHaveBeenCalledTimes(3);
    expect(host.textContent).toBe("This group: cake -");
  });

  it("in direct messages take every group's list, and a slow older answer never replaces a newer one", async () => {
    const answers = [deferred<CustomEmoji[]>(), deferred<CustomEmoji[]>()];
    let call = 0;
    show(
      <CustomEmojiProvider communityId={null} load={() => answers[call++]!.promise}>
        <Names />
      </CustomEmojiProvider>,
    );
    await act(async () => frames!({ type: "community.emojis.updated", community_id: "any" }));
    await act(async () => answers[1]!.resolve([emoji("new")]));
    await act(async () => answers[0]!.resolve([emoji("old")]));
    expect(host.textContent).toBe("Your groups: new -");
  });
});
