// A microphone and speech recognition for dictation tests, set up before the page loads.
import type { Page } from "playwright-core";

/** Fakes the microphone: each recording yields `window.__recordBytes` bytes. */
export async function fakeMicrophone(page: Page, options: { recognition: boolean }) {
  await page.addInitScript((withRecognition) => {
    const w = window as unknown as Record<string, unknown>;
    w.__recordBytes = 2000;
    w.__recognitions = 0;
    Object.defineProperty(navigator, "mediaDevices", {
      value: { getUserMedia: async () => ({ getTracks: () => [{ stop() {} }] }) },
      configurable: true,
    });
    class FakeRecorder {
      static isTypeSupported(type: string) {
        return type === "audio/webm";
      }
      state = "inactive";
      mimeType = "audio/webm";
      ondataavailable: ((e: { data: Blob }) => void) | null = null;
      onstop: (() => void) | null = null;
      onerror: (() => void) | null = null;
      start() {
        this.state = "recording";
      }
      stop() {
        this.state = "inactive";
        this.ondataavailable?.({
          data: new Blob([new Uint8Array(w.__recordBytes as number)], { type: "audio/webm" }),
        });
        this.onstop?.();
      }
    }
    w.MediaRecorder = FakeRecorder;
    if (withRecognition) {
      w.SpeechRecognition = class {
        lang = "";
        continuous = false;
        interimResults = false;
        maxAlternatives = 0;
        onresult: ((e: unknown) => void) | null = null;
        onend: (() => void) | null = null;
        onerror: (() => void) | null = null;
        start() {
          (w.__recognitions as number)++;
          w.__recognitionLang = this.lang;
          setTimeout(
            () => this.onresult?.({ results: [[{ transcript: "said in the" }], [{ transcript: " browser" }]] }),
            20,
          );
        }
        stop() {
          this.onend?.();
        }
      };
    }
  }, options.recognition);
}
