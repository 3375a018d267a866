import { useEffect, useMemo, useRef, useState, type KeyboardEvent, type RefObject } from "react";
import { pathListStore } from "../../lib/paths/stores";
import { useNavigate } from "react-router-dom";
import { encodePathSegment } from "../../lib/core/api-path";
import { pageModifierHeld, usesCommandKey } from "../../lib/core/platform-keys";
import { conversationStore, useConversationStore } from "../../lib/conversations";
import { dmActivityAt, dmPeerName } from "../../lib/people/dm-list";
import {
  WARM_DELAY_MS,
  createWarmingBudget,
  switcherRows,
  switcherSections,
  type SwitchSection,
  type SwitchTarget,
} from "../../lib/switcher/quick-switch";
import {
  dmConversationsStore,
  loadChannels,
  pursuitsStore,
  useChannelListsStore,
  useOwnSpaceStore,
  type ChannelList,
  type Community,
} from "../../lib/stores/navigation-lists";
import { pathHref, pathTitle } from "../../lib/layout/work-rows";
import { useUiStore } from "../../lib/stores/ui-store";
import { Modal } from "../../ui/overlays/Modal";
import { openOverlayCount } from "../../ui/overlays/overlay-stack";
import { communitiesStore } from "../../lib/communities";

const time = (value: string | null | undefined) => (value ? Date.parse(value) || 0 : 0);

/** The groups whose channels the switcher offers: active ones other than the user's own space. */
const switchableGroups = (groups: readonly Community[], ownSpaceId: string | null) =>
  groups.filter((g) => g.id !== ownSpaceId && (!g.membership_status || g.membership_status === "active"));

/**
 * A group's channels: its fixed ones (the bookshelf only when it holds books) and the others it
 * lists, except hidden ones, each with the group's name as context.
 */
function groupChannelTargets(group: Community, list: ChannelList | undefined): SwitchTarget[] {
  const base = `/social/${encodePathSegment(group.id)}`;
  const context = group.name || "Group";
  const channel = (id: string, label: string, href: string, fields: Partial<SwitchTarget> = {}): SwitchTarget => ({
    key: `channel:${group.id}:${id}`,
    kind: "channel",
    label,
    context,
    groupId: group.id,
    href,
    unread: 0,
    activeAt: time(group.last_active_at),
    ...fields,
  });
  const targets = [
    channel("chat", "Chat", base, { channelKind: "chat", channelId: list?.chatChannelId ?? undefined }),
    channel("activity", "Activity", `${base}?channel=activity`),
  ];
  if (group.has_books || (group.shelf_count ?? 0) > 0)
    targets.push(channel("bookshelf", "Bookshelf", `${base}?channel=bookshelf`));
  for (const c of list?.channels ?? []) {
    if (c.hidden || c.id === list?.chatChannelId) continue;
    targets.push(
      channel(c.id, c.name || "Channel", `${base}?channel=${encodeURIComponent(c.id)}`, {
        unread: c.unread_count ?? 0,
        channelId: c.id,
        channelKind: c.kind,
      }),
    );
  }
  return targets;
}

const NEW_BOOKMARK = "action:new-bookmark";

/** Every target the switcher can open, from the navigation's stores. */
function useTargets(offerBookmark: boolean): SwitchTarget[] {
  const chats = useConversationStore((s) => s.items);
  const generalId = useConversationStore((s) => s.generalId);
  const dms = dmConversationsStore.useStore((s) => s.items);
  const groups = communitiesStore.useStore((s) => s.items);
  const ownSpaceId = useOwnSpaceStore((s) => s.space?.id ?? null);
  const pursuits = pursuitsStore.useStore((s) => s.items);
  const paths = pathListStore.useStore((s) => s.items);
  const channelLists = useChannelListsStore((s) => s.byCommunity);
  return useMemo(() => {
    const targets: SwitchTarget[] = [
      { key: "action:new-chat", kind: "action", label: "New chat with Pelloch", href: "/chat?new=1" },
      { key: "action:new-pursuit", kind: "action", label: "Start a pursuit", href: "/pursuits/new" },
    ];
    if (offerBookmark) targets.push({ key: NEW_BOOKMARK, kind: "action", label: "New bookmark", href: "" });
    for (const p of pursuits)
      targets.push({
        key: `pursuit:${p.id}`,
        kind: "pursuit",
        label: p.title || "Untitled",
        href: `/pursuits/${encodePathSegment(p.id)}`,
      });
    for (const p of paths) targets.push({ key: `path:${p.id}`, kind: "path", label: pathTitle(p), href: pathHref(p) });
    for (const c of chats) {
      if (c.lesson_session_id) continue;
      const general = c.id === generalId || c.kind === "general";
      targets.push({
        key: `chat:${c.id}`,
        kind: "chat",
        label: general ? "Pelloch" : c.title || "New chat",
        href: `/chat/${encodePathSegment(c.id)}`,
        activeAt: time(c.updated_at ?? c.created_at),
      });
    }
    for (const d of dms)
      targets.push({
        key: `dm:${d.id}`,
        kind: "dm",
        label: dmPeerName(d.peer),
        href: `/chat/dm/${encodePathSegment(d.id)}`,
        imageUrl: d.peer?.avatar_url ?? null,
        unread: d.unread_count ?? 0,
        activeAt: dmActivityAt(d),
      });
    for (const g of switchableGroups(groups, ownSpaceId)) {
      targets.push({
        key: `group:${g.id}`,
        kind: "group",
        label: g.name || "Group",
        groupId: g.id,
        href: `/social/${encodePathSegment(g.id)}`,
        unread: g.unread_count ?? 0,
        activeAt: time(g.last_active_at),
      });
      targets.push(...groupChannelTargets(g, channelLists[g.id]));
    }
    return targets;
  }, [offerBookmark, chats, generalId, dms, groups, ownSpaceId, pursuits, paths, channelLists]);
}

/** Cmd+K on a Mac, Ctrl+K elsewhere: toggles the switcher, but never opens it over another dialog. */
function useSwitcherShortcut() {
  useEffect(() => {
    const onKey = (event: globalThis.KeyboardEvent) => {
      if (event.key.toLowerCase() !== "k" || event.shiftKey || event.altKey || !pageModifierHeld(event)) return;
      const { quickSwitcherOpen, setQuickSwitcherOpen } = useUiStore.getState();
      if (quickSwitcherOpen) {
        event.preventDefault();
        setQuickSwitcherOpen(false);
        return;
      }
      if (openOverlayCount() > 0) return;
      event.preventDefault();
      setQuickSwitcherOpen(true);
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, []);
}

export type SwitcherLayout = "list" | "home";

interface BodyProps {
  onClose: () => void;
  input: RefObject<HTMLInputElement | null>;
  layout: SwitcherLayout;
  onNewBookmark?: () => void;
}

const LISTBOX_ID = "quick-switcher-rows";

function SwitcherBody({ onClose, input, layout, onNewBookmark }: BodyProps) {
  const navigate = useNavigate();
  const targets = useTargets(!!onNewBookmark);
  const [query, setQuery] = useState("");
  const [highlight, setHighlight] = useState(0);
  const sections: SwitchSection[] =
    layout === "home"
      ? switcherSections(targets, query)
      : [{ key: "all", title: "", rows: switcherRows(targets, query) }];
  const rows = sections.flatMap((section) => section.rows);
  const mac = usesCommandKey();

  useEffect(() => {
    for (const store of [communitiesStore, dmConversationsStore, pursuitsStore, pathListStore])
      void store.ensureLoaded();
    void conversationStore.ensureLoaded();
  }, []);
  // Opening the switcher reads the channels of the groups it offers.
  const groups = communitiesStore.useStore((s) => s.items);
  const ownSpaceId = useOwnSpaceStore((s) => s.space?.id ?? null);
  useEffect(() => {
    for (const g of switchableGroups(groups, ownSpaceId)) void loadChannels(g.id);
  }, [groups, ownSpaceId]);

  // A row that stays highlighted for a moment starts loading its messages (a few per opening).
  const [warm] = useState(() => createWarmingBudget());
  const highlighted = rows[highlight];
  useEffect(() => {
    if (!highlighted) return;
    const timer = window.setTimeout(() => warm(highlighted), WARM_DELAY_MS);
    return () => window.clearTimeout(timer);
  }, [highlighted, warm]);

  const openRow = (row: SwitchTarget | undefined) => {
    if (!row) return;
    onClose();
    if (row.key === NEW_BOOKMARK) onNewBookmark?.();
    else navigate(row.href);
  };

  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    const next = event.key === "ArrowDown" || (event.ctrlKey && event.key.toLowerCase() === "n");
    const previous = event.key === "ArrowUp" || (event.ctrlKey && event.key.toLowerCase() === "p");
    if (next || previous) {
      event.preventDefault();
      if (rows.length > 0) setHighlight((h) => (h + (next ? 1 : rows.length - 1)) % rows.length);
    } else if (event.key === "Enter" && !event.nativeEvent.isComposing) {
      event.preventDefault();
      openRow(rows[highlight]);
    }
  };

  useEffect(() => {
    document.querySelector(`[data-switch-index="${highlight}"]`)?.scrollIntoView({ block: "nearest" });
  }, [highlight]);

  const placeholder = layout === "home" ? "Pursuits, chats, DMs and groups" : "DMs, groups and channels";
  let index = 0;
  const renderRow = (row: SwitchTarget) => {
    const at = index++;
    return (
      <li
        key={row.key}
        id={`${LISTBOX_ID}-${at}`}
        role="option"
        aria-selected={at === highlight}
        data-switch-index={at}
        data-switch-key={row.key}
        data-affordance-id={`quick-switcher-${row.key}`}
        data-affordance-action="click"
        onMouseEnter={() => setHighlight(at)}
        onClick={() => openRow(row)}
        className={`flex cursor-pointer items-center gap-2 rounded-lg px-2 py-1.5 ${at === highlight ? "bg-(--color-button-ghost-pressed)" : ""}`}
      >
        <span className="min-w-0 flex-1 truncate">{row.label}</span>
        {row.context && layout !== "home" && (
          <span className="type-body-xs text-(--color-text-secondary)">{row.context}</span>
        )}
        {row.key === NEW_BOOKMARK && (
          <kbd data-part="hint" className="type-body-xs text-(--color-text-secondary)">
            {mac ? "⌘⇧K" : "Ctrl+Shift+K"}
          </kbd>
        )}
        {(row.unread ?? 0) > 0 && <span className="type-body-xs">{row.unread}</span>}
      </li>
    );
  };

  return (
    <div data-component="QuickSwitcher" data-layout={layout}>
      <input
        ref={input}
        value={query}
        placeholder={placeholder}
        aria-label={placeholder}
        role="combobox"
        aria-expanded={rows.length > 0}
        aria-controls={LISTBOX_ID}
        aria-autocomplete="list"
        aria-activedescendant={highlighted ? `${LISTBOX_ID}-${highlight}` : undefined}
        data-affordance-id="quick-switcher-query"
        data-affordance-action="input"
        onChange={(e) => {
          setQuery(e.target.value);
          setHighlight(0);
        }}
        onKeyDown={onKeyDown}
        className="w-full rounded-lg border border-(--color-border-default) px-3 py-2"
      />
      {rows.length === 0 && query.trim() ? (
        <p data-part="empty" className="type-body-xs px-2 py-3 text-(--color-text-secondary)">
          {`Nothing matches “${query}”`}
        </p>
      ) : layout === "home" ? (
        <div id={LISTBOX_ID} role="listbox" aria-label={placeholder} className="mt-2 max-h-[50vh] overflow-y-auto">
          {sections.map((section) => (
            <section key={section.key} role="presentation" data-section={section.key} className="mb-2">
              <h3
                id={`${LISTBOX_ID}-${section.key}`}
                role="presentation"
                className="type-kicker px-2 py-1 text-(--color-text-tertiary)"
              >
                {section.title}
              </h3>
              <ul role="group" aria-labelledby={`${LISTBOX_ID}-${section.key}`}>
                {section.rows.map(renderRow)}
              </ul>
            </section>
          ))}
        </div>
      ) : (
        <ul id={LISTBOX_ID} role="listbox" aria-label={placeholder} className="mt-2 max-h-[50vh] overflow-y-auto">
          {rows.map(renderRow)}
        </ul>
      )}
    </div>
  );
}

/**
 * The quick switcher: jumps to any conversation, group or piece of the user's work. `onNewBookmark`
 * adds the "New bookmark" action; the "home" layout groups the rows by space.
 */
export function QuickSwitcher({
  onNewBookmark,
  layout = "list",
}: {
  onNewBookmark?: () => void;
  layout?: SwitcherLayout;
}) {
  useSwitcherShortcut();
  const open = useUiStore((s) => s.quickSwitcherOpen);
  const setOpen = useUiStore((s) => s.setQuickSwitcherOpen);
  const close = () => setOpen(false);
  const input = useRef<HTMLInputElement>(null);
  return (
    <Modal open={open} onClose={close} id="quick-switcher" label="Quick switcher" initialFocus={input}>
      {open && <SwitcherBody onClose={close} input={input} layout={layout} onNewBookmark={onNewBookmark} />}
    </Modal>
  );
}
