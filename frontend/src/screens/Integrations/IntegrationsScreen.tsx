/**
 * The Integrations screen: every integration as a row that opens its panel in place, chosen by
 * the `app` query key; a search over the connectable apps; the catalog (read again on every
 * window focus); and the local sources of this computer, which only the desktop shell can find
 * and connect.
 */
import { useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { Link, useNavigate, useSearchParams } from "react-router-dom";
import { isMacDesktop } from "../../lib/core/bridge";
import { CODING_AGENTS } from "../../lib/integrations/agents";
import { EXTENSION_ROW_STATUS } from "../../lib/integrations/chrome";
import { MOBILE_BELOW_PX } from "../../lib/layout/geometry";
import { useMediaQuery } from "../../lib/shared/media-query";
import { useUiStore } from "../../lib/stores/ui-store";
import { catalogStore, closeCatalog, openCatalog, refreshCatalog } from "../../lib/integrations/catalog-store";
import { searchApps } from "../../lib/integrations/client";
import { projectsOfAgent } from "../../lib/integrations/projects";
import type { AppSearchResult, CatalogEntry, CatalogStatus } from "../../lib/integrations/records";
import { codingAgentRowStatus, obsidianRowStatus } from "../../lib/integrations/texts";
import { useScreenChrome } from "../../lib/layout/screen-chrome";
import { useSessionSnapshot } from "../../lib/session";
import { Button } from "../../ui/Button";
import { Icon } from "../../ui/icons/Icon";
import { TextInput } from "../../ui/fields/TextInput";
import { Notice } from "../../ui/Surfaces";
import { Skeleton } from "../../ui/Skeleton";
import { AccountsCard } from "./components/AccountsCard";
import { CalendarConnectionCard } from "./components/CalendarConnectionCard";
import { ChromeExtensionCard } from "./components/ChromeExtensionCard";
import { CodingAgentsCard } from "./components/CodingAgentsCard";
import { ConnectedContextCard } from "./components/ConnectedContextCard";
import { IntegrationRow } from "./components/IntegrationRow";
import { McpServersCard } from "./components/McpServersCard";
import { PrivateBrowserCard } from "./components/PrivateBrowserCard";
import { SkillsCard } from "./components/SkillsCard";
import { ObsidianVaultsCard } from "./components/ObsidianVaultsCard";
import { useChromeExtension } from "./useChromeExtension";
import { useLocalSources } from "./useLocalSources";

export const SEARCH_DEBOUNCE_MS = 250;

const PHONE_QUERY = `(max-width: ${MOBILE_BELOW_PX - 0.02}px)`;
const HEADLINE = "Bring the apps you use into your work with Pelloch.";

/** In the phone layout the tab bar hides while the screen is shown. */
function useHiddenTabBar(hidden: boolean) {
  useEffect(() => {
    if (!hidden) return;
    useUiStore.getState().setTabBarHidden(true);
    return () => useUiStore.getState().setTabBarHidden(false);
  }, [hidden]);
}

const STATUS_TEXT: Record<CatalogStatus, string> = {
  connected: "Connected",
  saved_browser: "Browser saved",
  not_connected: "Connect",
  needs_attention: "Needs attention",
  unknown: "Check connection",
};

const X_RETURN_STATUSES = new Set(["connected", "already_linked"]);

interface Row {
  id: string;
  name: string;
  description: string;
  status: string;
  connected: boolean;
  panel: () => ReactNode;
}

function catalogPanel(entry: CatalogEntry, xReturn: string | null, calendarReturn: string | null): ReactNode {
  if (entry.kind === "composio") return <ConnectedContextCard toolkit={entry.id} name={entry.name} />;
  if (entry.kind === "calendar") return <CalendarConnectionCard returnMarker={calendarReturn} />;
  if (entry.kind === "browser") {
    const site = entry.id === "x" || entry.id === "linkedin" ? entry.id : "web";
    return (
      <div className="flex flex-col gap-5">
        <PrivateBrowserCard site={site} />
        {site === "x" && (
          <section aria-label="Bookmarks" className="flex flex-col gap-2">
            <h3 className="type-label-md">Bookmarks</h3>
            <AccountsCard returnStatus={xReturn} />
          </section>
        )}
      </div>
    );
  }
  return <AccountsCard returnStatus={xReturn} />;
}

function useDebounced(value: string, ms: number): string {
  const [settled, setSettled] = useState(value);
  useEffect(() => {
    const timer = window.setTimeout(() => setSettled(value), ms);
    return () => window.clearTimeout(timer);
  }, [value, ms]);
  return settled;
}

function useAppSearch(typed: string) {
  const debounced = useDebounced(typed.trim(), SEARCH_DEBOUNCE_MS);
  const [answer, setAnswer] = useState<{ q: string; results: AppSearchResult[]; error: string | null }>({
    q: "",
    results: [],
    error: null,
  });
  useEffect(() => {
    if (!debounced) return;
    const abort = new AbortController();
    searchApps(debounced, abort.signal).then(
      (results) => setAnswer({ q: debounced, results, error: null }),
      () => {
        if (!abort.signal.aborted) setAnswer({ q: debounced, results: [], error: "Search isn't available right now." });
      },
    );
    return () => abort.abort();
  }, [debounced]);
  const query = typed.trim();
  const loading = query !== "" && (debounced !== query || answer.q !== query);
  return {
    query,
    loading,
    results: answer.q === query ? answer.results : [],
    error: answer.q === query ? answer.error : null,
  };
}

function IntegrationsScreen() {
  useScreenChrome({ contentSize: "DEFAULT" });
  const desktop = isMacDesktop();
  const phone = useMediaQuery(PHONE_QUERY);
  useHiddenTabBar(phone);
  const chrome = useChromeExtension();
  const navigate = useNavigate();
  const [params, setParams] = useSearchParams();
  const userId = useSessionSnapshot((s) => s.userId);
  const catalog = catalogStore();
  const sources = useLocalSources();
  const { state } = sources;
  const [typed, setTyped] = useState("");
  const search = useAppSearch(typed);
  const [xReturn, setXReturn] = useState<string | null>(null);
  const markerRead = useRef(false);
  const [mcpReturn] = useState(() => params.get("mcp_sign_in"));
  const [calendarReturn] = useState(() => params.get("calendar_connection"));

  // The X sign-in's return marker is read once and leaves the address at once; its row stays open.
  useEffect(() => {
    if (markerRead.current) return;
    markerRead.current = true;
    const status = params.get("status");
    if (params.get("integration") !== "x" || !status || !X_RETURN_STATUSES.has(status)) return;
    setXReturn(status);
    const next = new URLSearchParams(params);
    next.delete("integration");
    next.delete("status");
    if (!next.has("app")) next.set("app", "x");
    setParams(next, { replace: true });
  }, [params, setParams]);

  useEffect(() => {
    if (!userId) return;
    openCatalog(userId);
    void refreshCatalog();
    const onFocus = () => void refreshCatalog();
    window.addEventListener("focus", onFocus);
    return () => {
      window.removeEventListener("focus", onFocus);
      closeCatalog();
    };
  }, [userId]);

  const openId =
    params.get("app") ?? (params.has("calendar_connection") ? "googlecalendar" : params.get("integration"));

  const toggle = (id: string) => {
    const next = new URLSearchParams(params);
    if (openId === id) next.delete("app");
    else next.set("app", id);
    next.delete("calendar_connection");
    next.delete("integration");
    setParams(next, { replace: true });
    void refreshCatalog();
  };

  const learn = (prompt: string) => navigate("/chat?new=1", { state: { prompt } });

  const rows = useMemo<Row[]>(() => {
    const list: Row[] = [];
    if (chrome.enabled && !phone) {
      list.push({
        id: "chrome",
        name: "Pelloch in Chrome",
        description: "Let Pelloch open, show and do things in your browser.",
        status: EXTENSION_ROW_STATUS[chrome.state],
        connected: chrome.state === "connected",
        panel: () => <ChromeExtensionCard state={chrome.state} />,
      });
    }
    list.push(
      ...catalog.entries.map((entry) => ({
        id: entry.id,
        name: entry.name,
        description: entry.description,
        status: STATUS_TEXT[entry.status],
        connected: entry.status === "connected" || entry.status === "saved_browser",
        panel: () => catalogPanel(entry, xReturn, calendarReturn),
      })),
    );
    list.push({
      id: "obsidian",
      name: "Obsidian",
      description: "Bring your notes and ideas into your learning.",
      status: obsidianRowStatus(state.folders.length, desktop),
      connected: state.folders.length > 0,
      panel: () => (
        <ObsidianVaultsCard
          desktop={desktop}
          loading={state.loading}
          busy={state.folderBusy}
          folders={state.folders}
          onConnect={sources.connectFolder}
          onDisconnect={sources.disconnectFolder}
          onError={sources.showError}
        />
      ),
    });
    for (const agent of CODING_AGENTS) {
      const connected = projectsOfAgent(state.projects, agent.id).filter((p) => p.connected).length;
      list.push({
        id: agent.id,
        name: agent.label,
        description: agent.benefit,
        status: codingAgentRowStatus(connected, desktop),
        connected: connected > 0,
        panel: () => <CodingAgentsCard agent={agent} desktop={desktop} sources={sources} onLearn={learn} />,
      });
    }
    list.push(
      {
        id: "mcp",
        name: "MCP servers",
        description: "Connect any app that has an MCP server.",
        status: "Add",
        connected: false,
        panel: () => <McpServersCard returnStatus={mcpReturn} />,
      },
      {
        id: "skills",
        name: "Skills",
        description: "Teach Pelloch how you like a kind of task done.",
        status: "Add",
        connected: false,
        panel: () => <SkillsCard />,
      },
    );
    return list;
    // `learn` and `sources` change every render; the rows only need rebuilding when what they show does.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [catalog.entries, state, desktop, xReturn, mcpReturn, calendarReturn, chrome.enabled, chrome.state, phone]);

  const shown: Row[] = search.query
    ? search.results.map(
        (result) =>
          rows.find((row) => row.id === result.slug) ?? {
            id: result.slug,
            name: result.name,
            description: result.description,
            status: result.sign_in ? "Connect" : "Not available yet",
            connected: false,
            panel: () =>
              result.sign_in ? (
                <ConnectedContextCard toolkit={result.slug} name={result.name} />
              ) : (
                <p className="type-body-sm">{result.name} needs a sign-in we haven&apos;t set up yet.</p>
              ),
          },
      )
    : rows;

  const localError = state.error;

  return (
    <section
      data-component="Integrations"
      data-screen="Integrations"
      className="mx-auto flex w-full max-w-2xl flex-col gap-5 p-4 sm:p-6"
    >
      {phone ? (
        <header data-component="PhoneHeader" className="-mx-2 flex items-center gap-2">
          <Link
            to="/profile"
            aria-label="Back"
            className="inline-flex rounded-full p-2 hover:bg-(--color-scrim-5) focus-visible:outline-2 focus-visible:outline-(--color-border-focus)"
          >
            <Icon name="caret-left" size={20} />
          </Link>
          <div className="min-w-0">
            <h1 className="type-heading-xs">Integrations</h1>
            <p className="type-body-xs text-(--color-text-secondary)">{HEADLINE}</p>
          </div>
        </header>
      ) : (
        <header className="flex flex-col gap-1">
          <h1 className="type-heading-md">Integrations</h1>
          <p className="type-body-sm text-(--color-text-secondary)">{HEADLINE}</p>
        </header>
      )}
      <TextInput
        type="search"
        leading="magnifying-glass"
        aria-label="Search apps"
        placeholder="Search 1,600 apps, like Linear, Figma, or Canvas"
        value={typed}
        onChange={(e) => setTyped(e.target.value)}
      />
      {(catalog.error || localError) && (
        <div className="flex flex-col gap-2">
          {catalog.error && (
            <Notice tone="error">
              <span className="flex flex-wrap items-center gap-2">
                {catalog.error}
                <Button size="xs" variant="secondary" onClick={() => void refreshCatalog()}>
                  Try again
                </Button>
              </span>
            </Notice>
          )}
          {localError && <Notice tone="error">{localError}</Notice>}
        </div>
      )}
      <div role="region" aria-label={search.query ? "Search results" : "Supported integrations"}>
        {search.query && search.loading ? (
          <Skeleton className="h-14 w-full" />
        ) : search.query && shown.length === 0 ? (
          <p className="type-body-sm p-4 text-center text-(--color-text-secondary)">
            {search.error ?? `No app matches "${search.query}".`}
          </p>
        ) : (
          <ul className="flex flex-col">
            {shown.map((row) => (
              <IntegrationRow
                key={row.id}
                id={row.id}
                name={row.name}
                description={row.description}
                status={row.status}
                connected={row.connected}
                open={openId === row.id}
                onToggle={() => toggle(row.id)}
              >
                {row.panel()}
              </IntegrationRow>
            ))}
          </ul>
        )}
      </div>
    </section>
  );
}

export default IntegrationsScreen;
