/**
 * The admin settings: every runtime setting with its control, details and badges. A save or reset
 * names the stored version, so an edit made meanwhile by another admin fails on the service; the
 * list is read again after every save or reset, failed ones too, and the error stays beside the
 * values just read.
 */
import { useCallback, useEffect, useRef, useState } from "react";
import { Link } from "react-router-dom";
import { listSettings, resetSetting, saveSetting } from "../../lib/admin/client";
import {
  environmentWarning,
  isNumberKind,
  matchesSettingSearch,
  parseFieldValue,
  settingBadges,
  settingCounts,
  settingDetails,
  settingVersion,
  valueText,
  type AdminSetting,
  type SettingValue,
  type SettingsArea,
} from "../../lib/admin/settings";
import { serviceMessage } from "../../lib/admin/records";
import { Button } from "../../ui/Button";

const formatDate = (iso: string) => {
  const t = Date.parse(iso);
  return Number.isFinite(t) ? new Date(t).toLocaleDateString(undefined, { dateStyle: "medium" }) : iso;
};

const inputClass =
  "type-body-md rounded border border-(--color-input-border) bg-(--color-input-bg) px-3 text-(--color-input-text)";

interface RowProps {
  setting: AdminSetting;
  busy: boolean;
  onSave: (value: SettingValue) => void;
  onReset: () => void;
}

function SettingControl({ setting: s, busy, onSave }: Omit<RowProps, "onReset">) {
  const [draft, setDraft] = useState(() => valueText(s.value));
  const id = `setting-${s.key}`;
  if (s.kind === "switch")
    return (
      <label className="type-body-sm flex items-center gap-2">
        <input
          type="checkbox"
          role="switch"
          checked={s.value === true}
          disabled={busy}
          onChange={(e) => onSave(e.target.checked)}
          data-affordance-id={id}
          data-affordance-action="toggle"
        />
        {s.value === true ? "On" : "Off"}
      </label>
    );
  if (s.kind === "choice")
    return (
      <fieldset className="flex flex-wrap gap-1" aria-label={s.title}>
        {s.choices.map((choice) => (
          <label
            key={choice}
            className="type-body-sm flex items-center gap-1 rounded border border-(--color-border-default) px-2 py-1"
          >
            <input
              type="radio"
              name={id}
              checked={s.value === choice}
              disabled={busy}
              onChange={() => onSave(choice)}
            />
            {choice}
          </label>
        ))}
      </fieldset>
    );
  const parsed = parseFieldValue(s, draft);
  const error = "error" in parsed ? parsed.error : null;
  const save = () => {
    if ("value" in parsed && !busy) onSave(parsed.value);
  };
  const common = {
    id,
    value: draft,
    "aria-label": s.title,
    "aria-invalid": error ? true : undefined,
    "aria-describedby": error ? `${id}-error` : undefined,
    "data-affordance-id": id,
    "data-affordance-action": "input",
  } as const;
  return (
    <div className="flex flex-wrap items-start gap-2">
      {s.kind === "list" ? (
        <textarea {...common} rows={3} className={`${inputClass} py-2`} onChange={(e) => setDraft(e.target.value)} />
      ) : (
        <input
          {...common}
          type="text"
          inputMode={isNumberKind(s.kind) ? "decimal" : undefined}
          className={`${inputClass} h-10`}
          onChange={(e) => setDraft(e.target.value)}
          onKeyDown={(e) => {
            if (e.key === "Enter") {
              e.preventDefault();
              save();
            }
          }}
        />
      )}
      <Button size="sm" disabled={busy || !!error} onClick={save} affordanceId={`${id}-save`}>
        Save
      </Button>
      {error && (
        <p id={`${id}-error`} className="type-body-sm text-(--color-state-error-strong)">
          {error}
        </p>
      )}
    </div>
  );
}

function SettingRow(props: RowProps) {
  const { setting: s, busy, onReset } = props;
  const warning = environmentWarning(s);
  return (
    <li data-setting-key={s.key} className="flex flex-col gap-2 border-b border-(--color-border-subtle) py-3">
      <div className="flex flex-wrap items-baseline gap-2">
        <h3 className="type-label-md">{s.title}</h3>
        <code className="type-body-sm text-(--color-text-secondary)">{s.key}</code>
        {settingBadges(s).map((badge) => (
          <span
            key={badge}
            data-part="badge"
            className="type-label-sm rounded bg-(--color-surface-sunken) px-2 py-0.5 text-(--color-text-primary)"
          >
            {badge}
          </span>
        ))}
      </div>
      {s.description && <p className="type-body-sm">{s.description}</p>}
      {s.notes && <p className="type-body-sm text-(--color-text-secondary)">{s.notes}</p>}
      <SettingControl {...props} />
      <p data-part="details" className="type-body-sm text-(--color-text-secondary)">
        {settingDetails(s, formatDate).join(" · ")}
      </p>
      {warning && (
        <p data-part="environment" className="type-body-sm text-(--color-state-warning-strong)">
          {warning}
        </p>
      )}
      {s.stored && (
        <div>
          <Button size="xs" variant="ghost" disabled={busy} onClick={onReset}>
            Reset to default
          </Button>
        </div>
      )}
    </li>
  );
}

function AdminSettings() {
  const [areas, setAreas] = useState<SettingsArea[]>([]);
  const [settings, setSettings] = useState<AdminSetting[] | null>(null);
  const [generation, setGeneration] = useState(0);
  const [loadError, setLoadError] = useState<string | null>(null);
  const [actionError, setActionError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const [query, setQuery] = useState("");
  const latest = useRef(0);

  const reload = useCallback(async () => {
    const ticket = ++latest.current;
    try {
      const next = await listSettings();
      if (ticket !== latest.current) return;
      setAreas(next.areas);
      setSettings(next.settings);
      setGeneration((g) => g + 1);
      setLoadError(null);
    } catch (error) {
      if (ticket === latest.current) setLoadError(serviceMessage(error, "Settings couldn't be loaded."));
    }
  }, []);

  useEffect(() => {
    void reload();
  }, [reload]);

  const act = async (fallback: string, run: () => Promise<void>) => {
    if (busy) return;
    setBusy(true);
    setActionError(null);
    try {
      await run();
    } catch (error) {
      setActionError(serviceMessage(error, fallback));
    }
    await reload();
    setBusy(false);
  };

  const list = settings ?? [];
  const counts = settingCounts(list);
  const shown = list.filter((s) => matchesSettingSearch(s, query));
  const areaNames = [...new Set([...areas.map((a) => a.name), ...shown.map((s) => s.area)])];

  return (
    <section
      data-component="AdminSettings"
      data-screen="AdminSettings"
      className="mx-auto flex max-w-4xl flex-col gap-4 p-4 sm:p-6"
    >
      <h1 className="type-heading-md">Settings</h1>
      {settings && (
        <dl data-part="counts" className="type-body-sm flex flex-wrap gap-x-6 gap-y-1">
          {(
            [
              ["Settings", counts.total],
              ["Changed from default", counts.changed],
              ["Waiting on a requirement", counts.waiting],
              ["Still set in the environment", counts.environment],
            ] as const
          ).map(([label, n]) => (
            <div key={label} className="flex gap-1">
              <dt>{label}</dt>
              <dd className="font-medium">{n}</dd>
            </div>
          ))}
        </dl>
      )}
      <label className="flex flex-col gap-1">
        <span className="type-label-sm">Search settings</span>
        <input
          type="search"
          value={query}
          onChange={(e) => setQuery(e.target.value)}
          data-affordance-id="admin-settings-search"
          data-affordance-action="input"
          className={`${inputClass} h-10`}
        />
      </label>
      {loadError && (
        <p role="alert" className="type-body-sm text-(--color-state-error-strong)">
          {loadError}
        </p>
      )}
      {actionError && (
        <p role="alert" data-part="action-error" className="type-body-sm text-(--color-state-error-strong)">
          {actionError}
        </p>
      )}
      {settings === null && !loadError && <p className="type-body-sm">Loading settings…</p>}
      {settings !== null && shown.length === 0 && query.trim() && (
        <p className="type-body-sm text-(--color-text-secondary)">Nothing mentions “{query.trim()}”.</p>
      )}
      {areaNames.map((name) => {
        const inArea = shown.filter((s) => s.area === name);
        if (!inArea.length) return null;
        const description = areas.find((a) => a.name === name)?.description;
        return (
          <section key={name} aria-label={name || "Other"} className="flex flex-col">
            <h2 className="type-heading-sm">{name || "Other"}</h2>
            {description && <p className="type-body-sm text-(--color-text-secondary)">{description}</p>}
            <ul className="flex flex-col">
              {inArea.map((s) => (
                <SettingRow
                  key={`${s.key}:${generation}`}
                  setting={s}
                  busy={busy}
                  onSave={(value) =>
                    void act("Failed to save the setting", () => saveSetting(s.key, value, settingVersion(s)))
                  }
                  onReset={() => void act("Failed to reset the setting", () => resetSetting(s.key, settingVersion(s)))}
                />
              ))}
            </ul>
          </section>
        );
      })}
      <p className="type-body-sm">
        <Link to="/admin" className="text-(--color-text-link) underline-offset-2 hover:underline">
          Back to the admin console
        </Link>
      </p>
    </section>
  );
}

export default AdminSettings;
