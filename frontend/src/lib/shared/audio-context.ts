// The page's one audio context, made on first use. A browser that holds it suspended until the
// user acts gets it resumed on the first pointer press or key press.
let shared: AudioContext | null = null;

export function sharedAudioContext(): AudioContext | null {
  if (shared) return shared;
  const Context =
    window.AudioContext ?? (window as unknown as { webkitAudioContext?: typeof AudioContext }).webkitAudioContext;
  if (!Context) return null;
  try {
    shared = new Context();
  } catch {
    return null;
  }
  const context = shared;
  if (context.state === "suspended") {
    const resume = () => {
      window.removeEventListener("pointerdown", resume, true);
      window.removeEventListener("keydown", resume, true);
      void context.resume().catch(() => {});
    };
    window.addEventListener("pointerdown", resume, true);
    window.addEventListener("keydown", resume, true);
  }
  return context;
}
