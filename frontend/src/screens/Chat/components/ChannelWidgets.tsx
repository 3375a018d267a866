/**
 * The pieces of a group's channel screens: the channel's top bar, an item of the channel list,
 * a category header that folds and renames in place, and a message's attachments.
 */
import { useEffect, useRef, useState, type ReactNode } from "react";
import { UnreadBadge, AttentionDot } from "../../../ui/badges/Badges";
import { Icon } from "../../../ui/icons/Icon";
import { ImageLightbox } from "../../../ui/overlays/ImageLightbox";
import { serviceUrl } from "../../../lib/core/links";
import { fileSizeText } from "../../../lib/stores/file-preview";

export function ChannelTopBar({
  leading,
  title,
  subtitle,
  trailing,
  floating = false,
}: {
  leading?: ReactNode;
  title: ReactNode;
  subtitle?: ReactNode;
  trailing?: ReactNode;
  /** Floating over the content: only the leading and trailing controls show. */
  floating?: boolean;
}) {
  return (
    <header
      data-component="ChannelTopBar"
      data-floating={floating ? "true" : "false"}
      className={`flex items-center gap-2 px-3 py-2 ${floating ? "pointer-events-none absolute inset-x-0 top-0 z-10" : "border-b"}`}
    >
      {leading && <div className="pointer-events-auto shrink-0">{leading}</div>}
      {!floating && (
        <div className="min-w-0 flex-1">
          <h1 className="type-heading-sm truncate">{title}</h1>
          {subtitle && <p className="type-label-sm truncate opacity-70">{subtitle}</p>}
        </div>
      )}
      {floating && <div className="flex-1" />}
      {trailing && <div className="pointer-events-auto flex shrink-0 items-center gap-1">{trailing}</div>}
    </header>
  );
}

// Icons that draw a list read best in the bold weight when active; the others are filled.
const LIST_LIKE = /^(list|rows|hash|text-align|article|note|chats?-?)/;

export function iconWeightFor(icon: string, active: boolean): "regular" | "bold" | "fill" {
  if (!active) return "regular";
  return LIST_LIKE.test(icon) ? "bold" : "fill";
}

export const LONG_PRESS_MS = 500;

export interface ChannelNavItemProps {
  icon: string;
  label: string;
  active?: boolean;
  unread?: number;
  /** Something wants the user's eye though nothing is counted. */
  attention?: boolean;
  pinned?: boolean;
  muted?: boolean;
  onSelect(): void;
  /** Opens the item's menu at a viewport point (right click or long press). */
  onMenu?: (at: { x: number; y: number }) => void;
}

export function ChannelNavItem({
  icon,
  label,
  active = false,
  unread = 0,
  attention = false,
  pinned = false,
  muted = false,
  onSelect,
  onMenu,
}: ChannelNavItemProps) {
  const press = useRef<{ timer: ReturnType<typeof setTimeout>; fired: boolean } | null>(null);
  useEffect(() => () => clearTimeout(press.current?.timer), []);
  const endPress = () => {
    if (press.current) clearTimeout(press.current.timer);
  };
  return (
    <button
      type="button"
      data-component="ChannelNavItem"
      aria-current={active ? "page" : undefined}
      data-muted={muted ? "true" : "false"}
      onClick={() => {
        if (press.current?.fired) {
          press.current = null;
          return;
        }
        onSelect();
      }}
      onContextMenu={(event) => {
        if (!onMenu) return;
        event.preventDefault();
        onMenu({ x: event.clientX, y: event.clientY });
      }}
      onPointerDown={(event) => {
        if (!onMenu || event.pointerType === "mouse") return;
        const at = { x: event.clientX, y: event.clientY };
        endPress();
        const state = {
          fired: false,
          timer: setTimeout(() => {
            state.fired = true;
            onMenu(at);
          }, LONG_PRESS_MS),
        };
        press.current = state;
      }}
      onPointerUp={endPress}
      onPointerLeave={endPress}
      onPointerCancel={endPress}
      className={`flex w-full items-center gap-2 rounded-md px-2 py-1 text-left ${active ? "bg-(--color-button-ghost-pressed) font-semibold" : ""}`}
      style={muted ? { opacity: 0.5 } : undefined}
    >
      <Icon name={icon} size={18} weight={iconWeightFor(icon, active)} />
      <span className="min-w-0 flex-1 truncate">{label}</span>
      {pinned && <Icon name="push-pin" size={14} label="Pinned" />}
      {unread > 0 ? (
        <UnreadBadge count={unread} label={`${unread} unread in ${label}`} />
      ) : (
        attention && <AttentionDot label={`New in ${label}`} />
      )}
    </button>
  );
}

export const CATEGORY_NAME_MAX = 60;

export interface ChannelCategoryHeaderProps {
  name: string;
  folded: boolean;
  channelCount: number;
  onToggle(): void;
  onAdd?: () => void;
  /** Shows the name as a field; the field saves through `onRename` and ends with `onRenameEnd`. */
  renaming?: boolean;
  onRename?: (name: string) => void;
  onRenameEnd?: () => void;
}

export function ChannelCategoryHeader({
  name,
  folded,
  channelCount,
  onToggle,
  onAdd,
  renaming = false,
  onRename,
  onRenameEnd,
}: ChannelCategoryHeaderProps) {
  const count = `${channelCount} ${channelCount === 1 ? "channel" : "channels"}`;
  return (
    <div data-component="ChannelCategoryHeader" className="group flex items-center gap-1 px-2 py-1">
      {renaming ? (
        <CategoryNameField name={name} onSave={onRename} onEnd={onRenameEnd} />
      ) : (
        <button
          type="button"
          aria-expanded={!folded}
          aria-label={folded ? `${name}, ${count}` : name}
          onClick={onToggle}
          className="type-eyebrow flex min-w-0 flex-1 items-center gap-1 text-left"
        >
          <Icon name={folded ? "caret-right" : "caret-down"} size={12} />
          <span className="truncate">{name}</span>
        </button>
      )}
      {onAdd && !renaming && (
        <button type="button" aria-label={`Add a channel to ${name}`} onClick={onAdd} className="px-1 opacity-70">
          <Icon name="plus" size={14} />
        </button>
      )}
    </div>
  );
}

function CategoryNameField({
  name,
  onSave,
  onEnd,
}: {
  name: string;
  onSave?: (name: string) => void;
  onEnd?: () => void;
}) {
  const [value, setValue] = useState(name);
  const done = useRef(false);
  const input = useRef<HTMLInputElement>(null);
  useEffect(() => {
    input.current?.focus();
    input.current?.select();
  }, []);
  const finish = (save: boolean) => {
    if (done.current) return;
    done.current = true;
    const next = value.trim();
    if (save && next && next !== name) onSave?.(next);
    onEnd?.();
  };
  return (
    <input
      ref={input}
      aria-label="Category name"
      value={value}
      maxLength={CATEGORY_NAME_MAX}
      onChange={(event) => setValue(event.target.value.slice(0, CATEGORY_NAME_MAX))}
      onKeyDown={(event) => {
        if (event.key === "Enter") {
          event.preventDefault();
          finish(true);
        } else if (event.key === "Escape") {
          event.preventDefault();
          finish(false);
        }
      }}
      onBlur={() => finish(true)}
      className="type-eyebrow min-w-0 flex-1 rounded border px-1"
    />
  );
}

export interface ChannelAttachment {
  id: string;
  name: string;
  url: string;
  contentType: string;
  size?: number;
}

/** A file's address from the service, only when it is one of the web's or the service's own. */
const safeHref = (url: string) => serviceUrl(url, { media: true }) ?? undefined;

/** A channel message's files: pictures as a gallery opening the lightbox, the rest as download rows. */
export function ChannelAttachments({ attachments }: { attachments: readonly ChannelAttachment[] }) {
  const [open, setOpen] = useState<ChannelAttachment | null>(null);
  const pictures = attachments.filter((a) => a.contentType.startsWith("image/") && safeHref(a.url));
  const files = attachments.filter((a) => !pictures.includes(a));
  if (attachments.length === 0) return null;
  return (
    <div data-component="ChannelAttachments" className="mt-1 flex flex-col gap-1.5">
      {pictures.length > 0 && (
        <div role="list" aria-label="Pictures" className="grid max-w-md grid-cols-2 gap-1">
          {pictures.map((picture) => (
            <button
              key={picture.id}
              type="button"
              role="listitem"
              aria-label={`Open ${picture.name}`}
              onClick={() => setOpen(picture)}
              className={pictures.length === 1 ? "col-span-2" : undefined}
            >
              <img src={safeHref(picture.url)} alt={picture.name} className="max-h-60 w-full rounded-lg object-cover" />
            </button>
          ))}
        </div>
      )}
      {files.map((file) => {
        const href = safeHref(file.url);
        const body = (
          <>
            <Icon name="paperclip" size={14} />
            <span className="min-w-0 flex-1 truncate">{file.name}</span>
            {file.size !== undefined && <span className="opacity-60">{fileSizeText(file.size)}</span>}
            {href && <Icon name="download-simple" size={14} />}
          </>
        );
        return href ? (
          <a
            key={file.id}
            href={href}
            download={file.name}
            data-component="ChannelAttachmentRow"
            className="type-label-sm flex max-w-md items-center gap-2 rounded border px-2 py-1"
          >
            {body}
          </a>
        ) : (
          <span
            key={file.id}
            data-component="ChannelAttachmentRow"
            className="type-label-sm flex max-w-md items-center gap-2 rounded border px-2 py-1"
          >
            {body}
          </span>
        );
      })}
      {open && (
        <ImageLightbox
          open
          onClose={() => setOpen(null)}
          src={safeHref(open.url)!}
          alt={open.name}
          fullSrc={safeHref(open.url)}
        />
      )}
    </div>
  );
}
