/**
 * "Your portrait": pick or drop an image, zoom and move it inside the circle (by pointer or the
 * arrow keys), and save it; the trash button takes the current portrait off.
 */
import { useEffect, useRef, useState } from "react";
import {
  clampCentre,
  clampZoom,
  previewSize,
  PORTRAIT_CIRCLE,
  PORTRAIT_ZOOM_MAX,
  PORTRAIT_ZOOM_MIN,
  PortraitReadError,
  readPortrait,
  removePortrait,
  savePortrait,
  type Centre,
  type Size,
} from "../../../lib/profile/portrait";
import { Button } from "../../../ui/Button";
import { Modal } from "../../../ui/overlays/Modal";
import Slider from "../../../ui/small/Slider";

const KEY_STEP = 0.02;

export function ProfilePortraitModal({
  current,
  onClose,
  onSaved,
}: {
  current: string | null;
  onClose: () => void;
  onSaved: (url: string | null) => void;
}) {
  const [picked, setPicked] = useState<{ url: string; size: Size } | null>(null);
  const [removed, setRemoved] = useState(false);
  const [zoom, setZoom] = useState(1);
  const [centre, setCentre] = useState<Centre>({ x: 0.5, y: 0.5 });
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const image = useRef<HTMLImageElement>(null);
  const drag = useRef<{ x: number; y: number; from: Centre } | null>(null);

  useEffect(() => () => void (picked && URL.revokeObjectURL(picked.url)), [picked]);

  const take = async (file: File | undefined) => {
    if (!file) return;
    setError(null);
    try {
      const read = await readPortrait(file);
      setPicked(read);
      setRemoved(false);
      setZoom(1);
      setCentre({ x: 0.5, y: 0.5 });
    } catch (failure) {
      setError(failure instanceof PortraitReadError ? failure.message : "Couldn't read that image. Try a JPG or PNG.");
    }
  };

  const move = (next: Centre, nextZoom = zoom) => picked && setCentre(clampCentre(next, picked.size, nextZoom));

  const save = async () => {
    setBusy(true);
    setError(null);
    try {
      if (picked && image.current) onSaved(await savePortrait(image.current, zoom, centre));
      else if (removed) {
        await removePortrait();
        onSaved(null);
      }
    } catch {
      setError("That portrait didn't save. Try again.");
      setBusy(false);
    }
  };

  const shown = picked ? previewSize(picked.size, zoom) : null;
  return (
    <Modal
      open
      onClose={onClose}
      id="profile-portrait"
      title="Your portrait"
      footer={
        <div className="flex justify-between gap-2">
          <Button
            variant="ghost"
            disabled={busy || (!current && !picked) || removed}
            onClick={() => {
              setPicked(null);
              setRemoved(true);
            }}
          >
            Remove portrait
          </Button>
          <Button disabled={busy || (!picked && !removed)} loading={busy} onClick={() => void save()}>
            Save portrait
          </Button>
        </div>
      }
    >
      <div
        data-component="ProfilePortraitModal"
        className="flex flex-col items-center gap-3"
        onDragOver={(e) => e.preventDefault()}
        onDrop={(e) => {
          e.preventDefault();
          void take(e.dataTransfer.files[0]);
        }}
      >
        <div
          role="img"
          aria-label="Portrait preview"
          tabIndex={picked ? 0 : -1}
          className="relative shrink-0 touch-none overflow-hidden rounded-full bg-(--color-surface-sunken) focus-visible:outline-2 focus-visible:outline-(--color-border-focus)"
          style={{ width: PORTRAIT_CIRCLE, height: PORTRAIT_CIRCLE }}
          onPointerDown={(e) => {
            if (!picked) return;
            e.currentTarget.setPointerCapture(e.pointerId);
            drag.current = { x: e.clientX, y: e.clientY, from: centre };
          }}
          onPointerMove={(e) => {
            const start = drag.current;
            if (!start || !shown) return;
            move({
              x: start.from.x - (e.clientX - start.x) / shown.width,
              y: start.from.y - (e.clientY - start.y) / shown.height,
            });
          }}
          onPointerUp={() => (drag.current = null)}
          onKeyDown={(e) => {
            const step = { ArrowLeft: [-1, 0], ArrowRight: [1, 0], ArrowUp: [0, -1], ArrowDown: [0, 1] }[e.key];
            if (!step) return;
            e.preventDefault();
            move({ x: centre.x + step[0]! * KEY_STEP, y: centre.y + step[1]! * KEY_STEP });
          }}
        >
          {picked && shown ? (
            <img
              ref={image}
              src={picked.url}
              alt=""
              draggable={false}
              className="absolute max-w-none"
              style={{
                width: shown.width,
                height: shown.height,
                left: PORTRAIT_CIRCLE / 2 - centre.x * shown.width,
                top: PORTRAIT_CIRCLE / 2 - centre.y * shown.height,
              }}
            />
          ) : (
            current && !removed && <img src={current} alt="" className="size-full object-cover" />
          )}
        </div>
        {picked && (
          <label className="flex w-full flex-col gap-1">
            <span className="type-label-md">Zoom</span>
            <Slider
              min={PORTRAIT_ZOOM_MIN}
              max={PORTRAIT_ZOOM_MAX}
              step={0.01}
              value={zoom}
              onChange={(e) => {
                const next = clampZoom(Number(e.target.value));
                setZoom(next);
                move(centre, next);
              }}
            />
          </label>
        )}
        <label className="flex flex-col items-center gap-1">
          <span className="type-label-md">Choose a photo</span>
          <input
            type="file"
            accept="image/jpeg,image/png,image/*"
            className="type-body-sm"
            onChange={(e) => void take(e.target.files?.[0])}
          />
          <span className="type-body-xs text-(--color-text-secondary)">JPG or PNG, 400px or more</span>
        </label>
        {error && (
          <p role="alert" className="type-body-sm">
            {error}
          </p>
        )}
      </div>
    </Modal>
  );
}
