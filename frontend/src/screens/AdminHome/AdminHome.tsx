/** The admin console's start: one tile for each of its screens. */
import { Link } from "react-router-dom";

export const ADMIN_TILES: ReadonlyArray<{ title: string; to: string; description: string }> = [
  {
    title: "Learning dashboard",
    to: "/admin/dashboard",
    description: "What the system has learned about a learner, and why.",
  },
  {
    title: "User management",
    to: "/admin/users",
    description: "Accounts: archive, restore, delete, birthday mode and impersonation.",
  },
  {
    title: "Group management",
    to: "/admin/groups",
    description: "Every group, its members, their roles and its owner.",
  },
  {
    title: "Invite codes",
    to: "/admin/invites",
    description: "Invite e-mails, one-time and reusable codes, and who came in.",
  },
  {
    title: "QR code links",
    to: "/admin/qr-codes",
    description: "Printable QR codes for links, with optional visit tracking.",
  },
  {
    title: "Intelligence traces",
    to: "/admin/traces",
    description: "Model calls by conversation and entity, with their payloads.",
  },
  {
    title: "Trace sync",
    to: "/admin/trace-sync",
    description: "The health of the coding-trace uploads from people's devices.",
  },
  {
    title: "Model routing",
    to: "/admin/llm-routes",
    description: "Which model serves each task, with prices and capability.",
  },
  {
    title: "Cost explorer",
    to: "/admin/costs",
    description: "Model spend over time, grouped and projected, with the calls behind it.",
  },
  {
    title: "Settings",
    to: "/admin/settings",
    description: "Feature switches and runtime choices, live on every server within seconds.",
  },
];

function AdminHome() {
  return (
    <section
      data-component="AdminHome"
      data-screen="AdminHome"
      className="mx-auto flex max-w-5xl flex-col gap-6 p-4 sm:p-6"
    >
      <h1 className="type-heading-md">Admin</h1>
      <ul className="grid grid-cols-1 gap-3 sm:grid-cols-2 lg:grid-cols-3">
        {ADMIN_TILES.map((tile) => (
          <li key={tile.to}>
            <Link
              to={tile.to}
              data-affordance-id={`admin-tile-${tile.to.slice("/admin/".length)}`}
              data-affordance-action="click"
              className="flex h-full flex-col gap-1 rounded-lg border border-(--color-border-default) bg-(--color-card-bg) p-4 text-(--color-text-primary) hover:bg-(--color-card-bg-hover) focus-visible:outline-2 focus-visible:outline-(--color-border-focus)"
            >
              <span className="type-label-lg">{tile.title}</span>
              <span className="type-body-sm text-(--color-text-secondary)">{tile.description}</span>
            </Link>
          </li>
        ))}
      </ul>
    </section>
  );
}

export default AdminHome;
