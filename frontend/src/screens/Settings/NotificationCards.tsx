/**
 * The two notification cards: activity and updates (mentions and lessons, by e-mail or text
 * message) and learning reminders.
 */
import { apiJson } from "../../lib/core/api";
import { notificationPreferences, readOwnProfile, type NotificationPreferences } from "../../lib/settings/own-profile";
import { useSettingsSectionRevision } from "../../lib/stores/settings-changes";
import { Button } from "../../ui/Button";
import { Switch } from "../../ui/fields/Switch";
import SurfaceCard from "../../ui/small/SurfaceCard";
import { useOptimisticSwitches } from "./useOptimisticSwitches";

const NEEDS_PHONE = "Requires a verified phone number.";

function Problem({ text }: { text: string | null }) {
  return text ? (
    <p role="alert" className="type-body-xs">
      {text}
    </p>
  ) : null;
}

export function NotificationActivityCard() {
  const revision = useSettingsSectionRevision("notifications");
  const { values, loadFailed, busy, error, change } = useOptimisticSwitches<NotificationPreferences>({
    load: async () => notificationPreferences(await readOwnProfile()),
    save: async (key, value) => {
      const body = await apiJson<{ notification_preferences?: Partial<NotificationPreferences> }>(
        "/api/user-profile/notifications",
        { method: "PATCH", json: { [key]: value } },
      );
      return notificationPreferences({ notification_preferences: body?.notification_preferences });
    },
    failed: "Couldn't save that. Try again.",
    revision,
  });
  const row = (key: keyof NotificationPreferences, label: string, description?: string) => (
    <Switch
      key={key}
      label={label}
      description={description}
      checked={values?.[key] ?? false}
      disabled={!values || busy}
      onChange={(on) => void change(key, on)}
    />
  );
  return (
    <SurfaceCard title="Activity and updates" collapsible defaultCollapsed minHeight={0}>
      <div className="flex flex-col gap-3">
        {loadFailed && <Problem text="Couldn't load your notification settings." />}
        {row("text_on_mention", "Mentions by text message", NEEDS_PHONE)}
        {row("email_on_plan_ready", "Lessons by email")}
        {row("sms_on_plan_ready", "Lessons by text message", NEEDS_PHONE)}
        <Problem text={error} />
      </div>
    </SurfaceCard>
  );
}

interface ReminderSettings {
  reminders_email: boolean;
  reminders_push: boolean;
  reminders_text: boolean;
  weekly_digest: boolean;
  email_available: boolean;
  text_available: boolean;
}

const readReminders = async () => {
  const body = await apiJson<ReminderSettings>("/api/notifications/settings", { signal: AbortSignal.timeout(30_000) });
  if (!body) throw new Error("no reminder settings");
  return body;
};

export function LearningRemindersCard() {
  const revision = useSettingsSectionRevision("notifications");
  const { values, loadFailed, busy, error, change, reload } = useOptimisticSwitches<ReminderSettings>({
    load: readReminders,
    save: async (key, value, next) => {
      const body = await apiJson<ReminderSettings>("/api/notifications/settings", {
        method: "PATCH",
        json: { [key]: value },
      });
      return body ?? next;
    },
    failed: "Couldn't confirm that change. Check your connection and try again.",
    revision,
  });
  const noEmail = !!values && !values.email_available;
  const noText = !!values && !values.text_available;
  const row = (key: keyof ReminderSettings, label: string, description: string, unavailable: boolean) => (
    <Switch
      key={key}
      label={label}
      description={description}
      checked={!!values?.[key]}
      // An unavailable channel that is already on can still be turned off.
      disabled={!values || busy || (unavailable && !values[key])}
      onChange={(on) => void change(key, on)}
    />
  );
  return (
    <SurfaceCard title="Learning reminders" collapsible defaultCollapsed minHeight={0}>
      <div data-component="RetentionSettings" className="flex flex-col gap-3">
        {loadFailed && (
          <div className="flex flex-col items-start gap-2">
            <Problem text="Couldn't load your learning reminders. Try again." />
            <Button size="sm" variant="secondary" onClick={reload}>
              Try again
            </Button>
          </div>
        )}
        {row("reminders_email", "Email", noEmail ? "Add an email address to enable this." : "", noEmail)}
        {row("reminders_push", "Push notification", "Uses notification permission on your mobile device.", false)}
        {row("reminders_text", "Text message", noText ? "Add and verify a phone number to enable this." : "", noText)}
        {row("weekly_digest", "Weekly summary", "A weekly email with your recent learning.", noEmail)}
        <Problem text={error} />
      </div>
    </SurfaceCard>
  );
}
