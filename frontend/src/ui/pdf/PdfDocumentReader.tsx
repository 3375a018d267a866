/**
 * A PDF drawn page by page into a column. Only the pages within 1,200 px of the view are loaded
 * and painted (with a text layer for selection); a page that moves out of that band gives its
 * canvas and text back, keeping only its size, so memory follows the view and not the document.
 */
import { useEffect, useRef, useState } from "react";
import type { PDFDocumentLoadingTask, PDFDocumentProxy, PDFPageProxy, RenderTask, TextLayer } from "pdfjs-dist";
import { loadPdfEngine, openPdf } from "../../lib/pdf/pdf-engine";
import { canvasScale, pageHeight, type PageBox } from "../../lib/pdf/page-size";
import "../../lib/pdf/pdf-reader.css";
import { scrollParent } from "../../lib/shared/scroll-parent";

export const PDF_FAILED_TEXT = "Couldn't open the original PDF";
/** How close to the view a page must come to be loaded. */
const NEAR_PX = 1_200;

export interface PdfDocumentReaderProps {
  /** The document's bytes. */
  file: Blob;
  /** Called whenever a page's text layer has been drawn (highlights are painted on it). */
  onTextLayer?: (pageNumber: number, layer: HTMLElement) => void;
  className?: string;
}

/** The column's width, measured again at most once per animation frame while it resizes. */
function useColumnWidth(column: React.RefObject<HTMLElement | null>): number {
  const [width, setWidth] = useState(0);
  useEffect(() => {
    const element = column.current;
    if (!element) return;
    let frame = 0;
    const measure = () => {
      frame = 0;
      setWidth(Math.floor(element.clientWidth));
    };
    measure();
    const observer = new ResizeObserver(() => {
      if (!frame) frame = requestAnimationFrame(measure);
    });
    observer.observe(element);
    return () => {
      observer.disconnect();
      if (frame) cancelAnimationFrame(frame);
    };
  }, [column]);
  return width;
}

/** Whether the element is within `NEAR_PX` of its scroll container's visible part. */
function useNearView(element: React.RefObject<HTMLElement | null>): boolean {
  const [near, setNear] = useState(false);
  useEffect(() => {
    const target = element.current;
    if (!target) return;
    const observer = new IntersectionObserver(([entry]) => setNear(!!entry?.isIntersecting), {
      root: scrollParent(target),
      rootMargin: `${NEAR_PX}px 0px`,
    });
    observer.observe(target);
    return () => observer.disconnect();
  }, [element]);
  return near;
}

const isCancelled = (error: unknown) => error instanceof Error && error.name === "RenderingCancelledException";

interface PageProps {
  doc: PDFDocumentProxy;
  pageNumber: number;
  width: number;
  onTextLayer?: (pageNumber: number, layer: HTMLElement) => void;
}

function PdfPage({ doc, pageNumber, width, onTextLayer }: PageProps) {
  const frame = useRef<HTMLDivElement>(null);
  const canvas = useRef<HTMLCanvasElement>(null);
  const text = useRef<HTMLDivElement>(null);
  const near = useNearView(frame);
  const [page, setPage] = useState<PDFPageProxy | null>(null);
  const [box, setBox] = useState<PageBox | null>(null);
  const [painted, setPainted] = useState(false);
  const onTextLayerRef = useRef(onTextLayer);
  onTextLayerRef.current = onTextLayer;

  // Loading the page when it comes near; releasing it when it leaves.
  useEffect(() => {
    if (!near) return;
    let live = true;
    let loaded: PDFPageProxy | null = null;
    void doc.getPage(pageNumber).then(
      (p) => {
        if (!live) return;
        loaded = p;
        const view = p.getViewport({ scale: 1 });
        setBox({ width: view.width, height: view.height });
        setPage(p);
      },
      () => undefined,
    );
    return () => {
      live = false;
      setPage(null);
      loaded?.cleanup();
    };
  }, [doc, pageNumber, near]);

  // Painting the canvas at the column's width (again after a resize).
  useEffect(() => {
    const target = canvas.current;
    if (!page || !box || !target || width <= 0) return;
    const scale = canvasScale(width, box, window.devicePixelRatio);
    const viewport = page.getViewport({ scale });
    target.width = Math.floor(viewport.width);
    target.height = Math.floor(viewport.height);
    let task: RenderTask | null = page.render({ canvas: target, viewport });
    task.promise.then(
      () => setPainted(true),
      (error: unknown) => {
        if (!isCancelled(error)) setPainted(false);
      },
    );
    return () => {
      task?.cancel();
      task = null;
    };
  }, [page, box, width]);

  // Giving the canvas memory back once the page has been released.
  useEffect(() => {
    if (page || !canvas.current) return;
    canvas.current.width = 0;
    canvas.current.height = 0;
    setPainted(false);
  }, [page]);

  // The text layer, drawn once per load and moved along with the column's width.
  const layer = useRef<TextLayer | null>(null);
  useEffect(() => {
    const container = text.current;
    if (!page || !container) return;
    let live = true;
    void loadPdfEngine().then((pdfjs) => {
      if (!live) return;
      const built = new pdfjs.TextLayer({
        textContentSource: page.streamTextContent(),
        container,
        viewport: page.getViewport({ scale: 1 }),
      });
      layer.current = built;
      built.render().then(
        () => live && onTextLayerRef.current?.(pageNumber, container),
        () => undefined,
      );
    });
    return () => {
      live = false;
      layer.current?.cancel();
      layer.current = null;
      container.replaceChildren();
    };
  }, [page, pageNumber]);

  const height = pageHeight(width, box);
  const scale = box && width > 0 ? width / box.width : 1;
  return (
    <div
      ref={frame}
      data-part="page"
      data-page={pageNumber}
      data-loaded={page ? "true" : "false"}
      data-painted={painted ? "true" : "false"}
      className="pdf-page"
      style={
        {
          height,
          "--total-scale-factor": scale,
          "--scale-round-x": "1px",
          "--scale-round-y": "1px",
        } as React.CSSProperties
      }
    >
      <canvas ref={canvas} aria-hidden="true" style={{ width, height }} />
      <div ref={text} className="textLayer" />
    </div>
  );
}

type Opened = { state: "opening" } | { state: "open"; doc: PDFDocumentProxy } | { state: "failed"; message: string };

/** The reader of one PDF held in memory. */
export function PdfDocumentReader({ file, onTextLayer, className }: PdfDocumentReaderProps) {
  const column = useRef<HTMLDivElement>(null);
  const width = useColumnWidth(column);
  const [opened, setOpened] = useState<Opened>({ state: "opening" });

  useEffect(() => {
    let live = true;
    let task: PDFDocumentLoadingTask | null = null;
    setOpened({ state: "opening" });
    // Each read is a fresh buffer, which pdf.js hands over to its worker.
    file
      .arrayBuffer()
      .then(openPdf)
      .then((t) => {
        task = t;
        if (!live) return void t.destroy();
        return t.promise.then((doc) => live && setOpened({ state: "open", doc }));
      })
      .catch((error: unknown) => {
        if (!live) return;
        const message = error instanceof Error && error.message ? error.message : PDF_FAILED_TEXT;
        setOpened({ state: "failed", message });
      });
    return () => {
      live = false;
      void task?.destroy();
    };
  }, [file]);

  return (
    <div data-component="PdfDocumentReader" className={`pdf-reader ${className ?? ""}`}>
      <div ref={column} className="pdf-pages">
        {opened.state === "failed" ? (
          <p role="alert" data-part="error" className="p-6 text-center">
            {opened.message}
          </p>
        ) : opened.state === "opening" ? (
          <p className="type-body-xs p-6 text-center">Loading…</p>
        ) : (
          Array.from({ length: opened.doc.numPages }, (_, i) => (
            <PdfPage key={i} doc={opened.doc} pageNumber={i + 1} width={width} onTextLayer={onTextLayer} />
          ))
        )}
      </div>
    </div>
  );
}

export default PdfDocumentReader;
