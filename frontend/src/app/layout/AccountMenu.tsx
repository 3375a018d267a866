import { useEffect, useRef, type KeyboardEvent } from "react";
import { useNavigate } from "react-router-dom";
import { useUpdateCheckItem } from "../../lib/core/update-check";
import { accountDisplayName, accountHandle, accountMenuLabel, xpLockup, type XpLockup } from "../../lib/layout/account";
import { useSession } from "../../lib/session";
import { preloadScreenFamily } from "../screens";
import { Icon } from "../../ui/icons/Icon";
import { focusables, moveFocus } from "../../ui/overlays/ContextMenu";
import { Popover } from "../../ui/overlays/Popover";
import { ProgressBar } from "../../ui/ProgressBar";

export interface AccountMenuItem {
  id: string;
  label: string;
  icon: string;
  /** An in-app path, or an action. */
  to?: string;
  run?: () => void | Promise<void>;
  disabled?: boolean;
  danger?: boolean;
}

/** The account menu's items for the signed-in user, in their order. */
export function useAccountMenuItems(): AccountMenuItem[] {
  const session = useSession();
  const update = useUpdateCheckItem();
  const items: AccountMenuItem[] = [
    { id: "profile", label: "View profile", icon: "user-circle", to: "/profile" },
    { id: "bookmarks", label: "Bookmarks", icon: "bookmark-simple", to: "/captures" },
    { id: "settings", label: "Settings", icon: "gear", to: "/settings" },
  ];
  if (session.user?.is_admin) items.push({ id: "admin", label: "Admin", icon: "shield-check", to: "/admin" });
  if (update)
    items.push({ id: update.id, label: update.label, icon: update.icon, run: update.run, disabled: update.disabled });
  items.push({ id: "sign-out", label: "Sign out", icon: "sign-out", run: () => session.signOut(), danger: true });
  return items;
}

function Lockup({ xp }: { xp: XpLockup }) {
  return (
    <div data-part="xp" className="mt-2 rounded-lg bg-(--color-background-secondary) p-2">
      <p className="type-label-md">
        Level {xp.level} {xp.title}
        <span className="ml-2 text-(--color-text-secondary)">{`${xp.points} XP`}</span>
      </p>
      <ProgressBar value={xp.progress} size="sm" label={`Level ${xp.level} progress`} className="my-1" />
      {xp.nextLevelXp !== null && (
        <p className="type-body-xs text-(--color-text-secondary)">{`${xp.points} / ${xp.nextLevelXp} to next level`}</p>
      )}
    </div>
  );
}

/** The menu's items: focus starts on the first, the arrow keys, Home and End move it. */
function AccountMenuItems({ items, close }: { items: AccountMenuItem[]; close: () => void }) {
  const navigate = useNavigate();
  const menu = useRef<HTMLDivElement>(null);
  useEffect(() => {
    focusables(menu.current)[0]?.focus();
  }, []);
  const onKeyDown = (event: KeyboardEvent) => {
    const all = focusables(menu.current);
    if (event.key === "ArrowDown" || event.key === "ArrowUp")
      moveFocus(menu.current, event.key === "ArrowDown" ? 1 : -1);
    else if (event.key === "Home") all[0]?.focus();
    else if (event.key === "End") all.at(-1)?.focus();
    else return;
    event.preventDefault();
  };
  return (
    <div ref={menu} role="menu" aria-label="Account" onKeyDown={onKeyDown} className="mt-2">
      {items.map((item) => (
        <button
          key={item.id}
          type="button"
          role="menuitem"
          tabIndex={-1}
          aria-disabled={item.disabled || undefined}
          data-item={item.id}
          data-affordance-id={`account-menu-${item.id}`}
          data-affordance-action="click"
          onClick={() => {
            if (item.disabled) return;
            if (item.to) {
              close();
              navigate(item.to);
              return;
            }
            // The update check keeps the menu open so its "Checking…" state shows.
            if (item.id !== "check-updates") close();
            void item.run?.();
          }}
          className={`flex w-full items-center gap-2 rounded-md px-2 py-1.5 text-left outline-none hover:bg-(--color-scrim-5) focus-visible:bg-(--color-scrim-10) aria-disabled:opacity-60 ${item.danger ? "text-(--color-red-600)" : ""}`}
        >
          <Icon name={item.icon} size={16} />
          {item.label}
        </button>
      ))}
    </div>
  );
}

/** The gear in the your-space column's header: who is signed in, their level, and the account's pages. */
export function AccountMenu() {
  const { user, profile } = useSession();
  const items = useAccountMenuItems();
  const xp = xpLockup(profile, user);
  const handle = accountHandle(user, profile);
  const warm = () => {
    void preloadScreenFamily("profile").catch(() => undefined);
    void preloadScreenFamily("settings").catch(() => undefined);
  };
  return (
    <span data-component="AccountMenu" onPointerEnter={warm} className="inline-flex">
      <Popover
        triggerLabel={accountMenuLabel(xp)}
        popup="menu"
        trigger={<Icon name="gear" size={18} />}
        className="w-64 max-w-[calc(100vw-16px)]"
      >
        {(close) => (
          <>
            <div data-part="header" className="px-2 py-1">
              <p className="type-label-md">{accountDisplayName(user, profile)}</p>
              {handle && <p className="type-body-xs text-(--color-text-secondary)">{handle}</p>}
              {xp && <Lockup xp={xp} />}
            </div>
            <AccountMenuItems items={items} close={close} />
          </>
        )}
      </Popover>
    </span>
  );
}
