export * from "./forms";
export * from "./focus-group";
export * from "./path-total";
export * from "./brevanto-path";
export { usePageChrome } from "./page-chrome";
export * from "./hosts";
