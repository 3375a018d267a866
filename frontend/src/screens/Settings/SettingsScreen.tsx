/**
 * The Settings screen. Of its cards only the desktop agent's, the saved sign-ins and the issue
 * report are in this build; the screen says so instead of drawing the others.
 */
import { PellochOnTheGoCard } from "./PellochOnTheGoCard";
import { ReportIssueCard } from "./ReportIssueCard";
import { SavedSignInsCard } from "../SavedSignIns/SavedSignInsCard";

function SettingsScreen() {
  return (
    <section
      data-component="SettingsScreen"
      data-screen="Settings"
      className="mx-auto flex max-w-2xl flex-col gap-6 p-6"
    >
      <h1 className="type-heading-md">Settings</h1>
      <div data-settings-group="account" className="flex flex-col gap-3">
        <h2 className="type-kicker text-(--color-text-tertiary)">Account</h2>
        <p className="type-body-sm text-(--color-text-secondary)">The other settings are not part of this build yet.</p>
        <PellochOnTheGoCard />
        <SavedSignInsCard />
      </div>
      <div data-settings-group="last" className="flex flex-col gap-3">
        <ReportIssueCard />
      </div>
    </section>
  );
}

export default SettingsScreen;
