/**
 * The Settings screen: the cards in their five groups, and a search that narrows them (Escape
 * clears it). Cards this build does not have yet say so in place.
 */
import { useEffect, useRef, useState, type ReactNode } from "react";
import { MOBILE_BELOW_PX } from "../../lib/layout/geometry";
import { useScreenChrome } from "../../lib/layout/screen-chrome";
import { noMatchText, visibleGroups, type SettingsCardInfo } from "../../lib/settings/cards";
import { useMediaQuery } from "../../lib/shared/media-query";
import { useUiStore } from "../../lib/stores/ui-store";
import MobileScreenHeader from "../../ui/small/MobileScreenHeader";
import { TextInput } from "../../ui/fields/TextInput";
import { DeleteAccountCard, NotBuiltCard, SignOutRow } from "./AccountCards";
import { CodeThemeCard, TextureCard, ThemeCard } from "./AppearanceCards";
import { PellochOnTheGoCard } from "./PellochOnTheGoCard";
import { ReportIssueCard } from "./ReportIssueCard";
import { UsernameCard } from "./UsernameCard";
import { LocationCard } from "./LocationCard";
import { MemoryCard } from "./MemoryCard";
import { LendsCard } from "./lends";
import { LearningRemindersCard, NotificationActivityCard } from "./NotificationCards";
import { PhoneNumberCard } from "./PhoneNumberCard";
import { SettingsRail } from "./components/SettingsRail";
import { BrowsersCard } from "../Integrations/components/BrowsersCard";
import { SavedSignInsCard } from "../SavedSignIns/SavedSignInsCard";
import SurfaceCard from "../../ui/small/SurfaceCard";

const BUILT: Record<string, () => ReactNode> = {
  username: () => <UsernameCard />,
  phone: () => <PhoneNumberCard />,
  location: () => <LocationCard />,
  "pelloch-on-the-go": () => <PellochOnTheGoCard />,
  "saved-sign-ins": () => <SavedSignInsCard />,
  browsers: () => (
    <SurfaceCard title="Browsers" collapsible defaultCollapsed minHeight={0}>
      <BrowsersCard />
    </SurfaceCard>
  ),
  "delete-account": () => <DeleteAccountCard />,
  memory: () => <MemoryCard />,
  lends: () => <LendsCard />,
  "notification-activity": () => <NotificationActivityCard />,
  "learning-reminders": () => <LearningRemindersCard />,
  theme: () => <ThemeCard />,
  texture: () => <TextureCard />,
  "code-theme": () => <CodeThemeCard />,
  "report-issue": () => <ReportIssueCard />,
  "sign-out": () => <SignOutRow />,
};

function Card({ info }: { info: SettingsCardInfo }) {
  const body = BUILT[info.id];
  return (
    <div id={`settings-${info.id}`} data-settings-card={info.id} data-card-component={info.component}>
      {body ? body() : <NotBuiltCard title={info.title} />}
    </div>
  );
}

function SettingsScreen() {
  useScreenChrome({ contentSize: "DEFAULT" });
  const phone = useMediaQuery(`(max-width: ${MOBILE_BELOW_PX - 1}px)`);
  const [query, setQuery] = useState("");
  const cardsRef = useRef<HTMLDivElement>(null);
  const groups = visibleGroups(query, phone ? new Set(["texture"]) : undefined);
  // On a phone the page has its own header, back to the profile, and no tab bar while it shows.
  useEffect(() => {
    if (!phone) return;
    useUiStore.getState().setTabBarHidden(true);
    return () => useUiStore.getState().setTabBarHidden(false);
  }, [phone]);
  return (
    <section data-component="Settings" data-screen="Settings" className="mx-auto flex max-w-2xl flex-col gap-6 p-6">
      {phone ? <MobileScreenHeader title="Settings" back="/profile" /> : <h1 className="type-heading-md">Settings</h1>}
      <TextInput
        type="search"
        aria-label="Search settings"
        placeholder="Search settings"
        value={query}
        onChange={(e) => setQuery(e.target.value)}
        onKeyDown={(e) => {
          if (e.key === "Escape" && query) {
            e.preventDefault();
            e.stopPropagation();
            setQuery("");
          }
        }}
      />
      {groups.length === 0 && (
        <p role="status" className="type-body-sm text-(--color-text-secondary)">
          {noMatchText(query)}
        </p>
      )}
      <div ref={cardsRef} className="flex flex-col gap-6">
        {groups.map(({ group, cards }) => (
          <div key={group || "last"} data-settings-group={group || "last"} className="flex flex-col gap-3">
            {group && <h2 className="type-kicker text-(--color-text-tertiary)">{group}</h2>}
            {cards.map((info) => (
              <Card key={info.id} info={info} />
            ))}
          </div>
        ))}
      </div>
      {/* The rail is for moving about the whole list; a search has already narrowed it. */}
      {!phone && !query.trim() && <SettingsRail page={cardsRef} />}
    </section>
  );
}

export default SettingsScreen;
