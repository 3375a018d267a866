/**
 * The user's town: searched among the service's places, saved only as a picked place that differs
 * from the saved one, and removable.
 */
import { useEffect, useState } from "react";
import { apiFetch } from "../../lib/core/api";
import { errorMessageOf } from "../../lib/core/api-error";
import { locationText, readOwnProfile, type SavedLocation } from "../../lib/settings/own-profile";
import { useSettingsSectionRevision } from "../../lib/stores/settings-changes";
import { Button } from "../../ui/Button";
import { CityField, type Place } from "../../ui/fields/CityField";
import SurfaceCard from "../../ui/small/SurfaceCard";

export function LocationCard() {
  const [saved, setSaved] = useState<SavedLocation | null | undefined>(undefined);
  const [text, setText] = useState("");
  const [picked, setPicked] = useState<Place | null>(null);
  const [busy, setBusy] = useState<"save" | "clear" | null>(null);
  const [justSaved, setJustSaved] = useState(false);
  const [error, setError] = useState<string | null>(null);

  const revision = useSettingsSectionRevision("location");
  useEffect(() => {
    let alive = true;
    readOwnProfile()
      .then((profile) => {
        if (!alive) return;
        setSaved(profile.location ?? null);
        setText(locationText(profile.location));
      })
      .catch(() => alive && setError("Could not load your location just now."));
    return () => {
      alive = false;
    };
  }, [revision]);

  const savedText = locationText(saved);
  const canSave = !!picked && locationText(picked) !== savedText && busy === null;

  const save = async () => {
    if (!picked || !canSave) return;
    setBusy("save");
    setError(null);
    const answer = await apiFetch("/api/user-profile/location", {
      method: "PATCH",
      json: { city: picked.city, region: picked.region ?? null, country: picked.country ?? null },
    }).catch(() => null);
    setBusy(null);
    if (!answer?.ok) {
      const message = answer ? await errorMessageOf(answer).catch(() => "") : "";
      setError(message && message !== answer?.statusText ? message : "Could not save that just now.");
      return;
    }
    const body = (await answer.json()) as { location?: SavedLocation | null };
    setSaved(body.location ?? null);
    setText(locationText(body.location));
    setPicked(null);
    setJustSaved(true);
  };

  const clear = async () => {
    setBusy("clear");
    setError(null);
    const answer = await apiFetch("/api/user-profile/location", { method: "DELETE" }).catch(() => null);
    setBusy(null);
    if (!answer?.ok) return setError("Could not clear that just now.");
    setSaved(null);
    setText("");
    setPicked(null);
    setJustSaved(false);
  };

  let hint: string;
  if (justSaved) hint = "Saved.";
  else if (saved?.confirmed) hint = "Only used to suggest people near you.";
  else hint = "Add a town and we can suggest people near you.";

  return (
    <SurfaceCard title="Location" collapsible defaultCollapsed minHeight={0}>
      <div className="flex flex-col gap-2">
        <div className="relative">
          <CityField
            value={text}
            onChange={(next) => {
              setText(next);
              setPicked(null);
              setJustSaved(false);
            }}
            onPick={setPicked}
            onSubmit={() => void save()}
          />
        </div>
        <div className="flex gap-2">
          <Button size="sm" disabled={!canSave} loading={busy === "save"} onClick={() => void save()}>
            {busy === "save" ? "Saving…" : "Save"}
          </Button>
          {saved?.city && (
            <Button variant="ghost" size="sm" disabled={busy !== null} onClick={() => void clear()}>
              Remove
            </Button>
          )}
        </div>
        <p role="status" className="type-body-xs text-(--color-text-secondary)">
          {hint}
        </p>
        {error && (
          <p role="alert" className="type-body-xs">
            {error}
          </p>
        )}
      </div>
    </SurfaceCard>
  );
}
