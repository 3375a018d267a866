import { Suspense, useEffect, useLayoutEffect, type ReactNode } from "react";
import { Navigate, Route, Routes, useLocation, useNavigate, useNavigationType, useParams } from "react-router-dom";
import { encodePathSegment } from "../lib/core/api-path";
import { useOpenedDesktopNotification } from "../lib/events";
import { storageGet } from "../lib/core/safe-storage";
import { PellochLoading } from "../ui/figure";
import { PersonalInviteDialog } from "../screens/JoinInvite/JoinGroupDialog";
import { DiscordImportDialog } from "../screens/DiscordImport/DiscordImportWizard";
import { useSession } from "../lib/session";
import { GlobalLayout } from "./layout/GlobalLayout";
import { joinRedirectAllowed, takeFreshPendingJoin } from "../lib/session/pending-join";
import { screens, type ScreenName } from "./screens";
import { ONBOARDING_SESSION_KEY } from "../lib/keys/storage-keys";

/** The screen for an admin, else the start screen at the same address. */
function AdminOnly({ screen }: { screen: ScreenName }) {
  const isAdmin = !!useSession().user?.is_admin;
  const Screen = screens[isAdmin ? screen : "Home"];
  return <Screen />;
}

/** "/chat?filter=people" is the people side of chats: the direct-message list. */
function ChatOrPeople() {
  const { id } = useParams();
  const { search } = useLocation();
  const people = !id && new URLSearchParams(search).get("filter") === "people";
  const Screen = screens[people ? "DirectMessages" : "Chat"];
  return <Screen />;
}

function CohortRedirect() {
  const { cohortId = "" } = useParams();
  return <Navigate to={`/social/${encodePathSegment(cohortId)}`} replace />;
}

/** "/profile/@name" and "/profile/<id>" both show the public profile. */
function routeTable(): Array<[string, ReactNode]> {
  const s = (name: ScreenName) => {
    const Screen = screens[name];
    return <Screen />;
  };
  const admin = (name: ScreenName) => <AdminOnly screen={name} />;
  return [
    ["/", s("Home")],
    ["/orrivales/*", <Navigate to="/pursuits" replace />],
    ["/pursuits", s("Pursuits")],
    ["/pursuits/new", s("PursuitWorkspace")],
    ["/pursuits/:pursuitId", s("PursuitWorkspace")],
    ["/learn", <Navigate to="/pursuits" replace />],
    ["/learn/:id", s("LegacyPathRedirect")],
    ["/learn/:id/checkpoint/:checkpointId", s("LegacyPathRedirect")],
    ["/learn/v4/new", s("PathV4Create")],
    ["/welcome/plan", s("PlanReview")],
    ["/welcome/:pathId", s("OrrivaleArrival")],
    ["/learn/v4/:pathId", s("PathV4Overview")],
    ["/learn/v4/:pathId/session/:checkpointId", s("PathV4Session")],
    ["/shared/:shareToken", s("SharedPath")],
    ["/captures", s("Captures")],
    ["/captures/:captureId", s("Captures")],
    ["/chat/email", s("PersonalMail")],
    ["/chat/:id?", <ChatOrPeople />],
    ["/chat/cohort/:cohortId", <CohortRedirect />],
    ["/chat/dm/:dmId", s("DirectMessages")],
    ["/profile", s("Profile")],
    // The router cannot match "@" plus a parameter inside one segment: the id route takes both.
    ["/profile/:userId", s("PublicProfile")],
    ["/social", s("Social")],
    ["/social/people", s("FindMyPeople")],
    ["/social/:communityId", s("Community")],
    ["/social/:communityId/shelf/:itemId", s("ShelfItemOpen")],
    ["/join/:code", s("JoinInvite")],
    ["/discord-import", s("DiscordImportReturn")],
    ["/discord-import/:importId", s("DiscordImportReturn")],
    ["/discord-import/claim/:communityId", s("DiscordClaim")],
    ["/connect-device", s("ConnectDevice")],
    ["/read/:docId", s("Reader")],
    ["/customize", <Navigate to="/settings" replace />],
    ["/settings", s("Settings")],
    ["/connect/chrome", s("ConnectChrome")],
    ["/integrations", s("Integrations")],
    ["/skills", s("SkillTreeRoute")],
    ["/admin", admin("AdminHome")],
    ["/admin/dashboard", admin("ProfileDashboardRoute")],
    ["/admin/users", admin("UserAdminRoute")],
    ["/admin/groups/:groupId?", admin("GroupAdminRoute")],
    ["/admin/invites", admin("InviteAdminRoute")],
    ["/admin/qr-codes", admin("LinkQrAdminRoute")],
    ["/admin/traces", admin("AdminTraces")],
    ["/admin/trace-sync", admin("AdminTraceSync")],
    ["/admin/llm-routes", admin("AdminLlmRoutes")],
    ["/admin/costs", admin("AdminCostExplorer")],
    ["/admin/settings", admin("AdminSettings")],
    ["*", s("Home")],
  ];
}

export const ROUTE_PATHS = routeTable().map(([path]) => path);

/** On every path change that is not a back or forward move, the window scrolls to the top. */
function ScrollReset() {
  const { pathname } = useLocation();
  const type = useNavigationType();
  useLayoutEffect(() => {
    if (type !== "POP") window.scrollTo(0, 0);
  }, [pathname, type]);
  return null;
}

/** A kept invite code younger than a day sends the user on to its invite. */
function PendingJoinRedirect() {
  const { pathname } = useLocation();
  const navigate = useNavigate();
  useEffect(() => {
    if (!joinRedirectAllowed(pathname, !!storageGet(ONBOARDING_SESSION_KEY))) return;
    const code = takeFreshPendingJoin();
    if (code) navigate(`/join/${encodePathSegment(code)}`, { replace: true });
    // Checked once, at sign-in; later moves are the user's own.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);
  return null;
}

function ScreenLoading() {
  return (
    <div className="flex min-h-[60vh] items-center justify-center">
      <PellochLoading label="Loading" />
    </div>
  );
}

/** In the desktop shell, a clicked banner opens its in-app path. */
function OpenedBannerNavigation() {
  useOpenedDesktopNotification();
  return null;
}

export function AppRoutes() {
  const { pathname } = useLocation();
  // Keyed by the first segment: a move to another section mounts its screen afresh.
  const section = pathname.split("/")[1] ?? "";
  return (
    <>
      <ScrollReset />
      <PendingJoinRedirect />
      <PersonalInviteDialog />
      <DiscordImportDialog />
      <OpenedBannerNavigation />
      <GlobalLayout>
        <Suspense fallback={<ScreenLoading />}>
          <Routes key={section}>
            {routeTable().map(([path, element]) => (
              <Route key={path} path={path} element={element} />
            ))}
          </Routes>
        </Suspense>
      </GlobalLayout>
    </>
  );
}
