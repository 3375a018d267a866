export * from "./rules";
export * from "./frame-document";
export * from "./host";
export * from "./open";
export * from "./client";
export * from "./kit";
export * from "./question";
export * from "./prefetch";
