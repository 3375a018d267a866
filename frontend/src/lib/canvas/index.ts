export * from "./canvas-store";
export { canvas } from "./page-canvas";
