/**
 * The PDF engine, loaded on first use: pdf.js with its worker bundled as one of our own assets
 * and its image decoders (wasm) served from our own files, so nothing is fetched from elsewhere.
 * Parsing and decoding run in the worker; the page thread only paints.
 */
import type { PDFDocumentLoadingTask } from "pdfjs-dist";
import workerUrl from "pdfjs-dist/build/pdf.worker.min.mjs?url";

type PdfJs = typeof import("pdfjs-dist");

let engine: Promise<PdfJs> | null = null;

/** pdf.js, with its worker configured; the same module for every caller. */
export function loadPdfEngine(): Promise<PdfJs> {
  engine ??= import("pdfjs-dist")
    .then((pdfjs) => {
      pdfjs.GlobalWorkerOptions.workerSrc = workerUrl;
      return pdfjs;
    })
    .catch((error: unknown) => {
      // A chunk that failed to load may load on the next attempt.
      engine = null;
      throw error;
    });
  return engine;
}

/** Where the build puts pdf.js's wasm decoders for this pdf.js version. */
export const wasmDirectory = (version: string) => `/pdfjs/${version}/wasm/`;

/** Opens a document held in memory. The caller destroys the task when done with it. */
export async function openPdf(data: ArrayBuffer): Promise<PDFDocumentLoadingTask> {
  const pdfjs = await loadPdfEngine();
  return pdfjs.getDocument({
    data: new Uint8Array(data),
    wasmUrl: new URL(wasmDirectory(pdfjs.version), window.location.href).href,
    // Forms and embedded scripts are not run; the reader only shows the pages.
    enableXfa: false,
  });
}
