export * from "./job";
export * from "./notes";
