export * from "./client";
export * from "./plan";
export * from "./wizard-store";
export * from "./claim";
