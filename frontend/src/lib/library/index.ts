export * from "./shelf-rules";
export * from "./library-store";
export { library } from "./page-library";
export { bookshelfHref } from "./bookshelf-href";
export * from "./reading-channel";
