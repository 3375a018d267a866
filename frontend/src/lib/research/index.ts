export * from "./job";
export * from "./notes";
export * from "./handoff";
export * from "./start";
