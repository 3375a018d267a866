export * from "./shelf-rules";
export * from "./library-store";
export { library } from "./page-library";
