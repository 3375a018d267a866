export * from "./hash";
export * from "./words";
export * from "./fonts";
export * from "./concepts";
export * from "./group-poster";
export * from "./halftone";
export * from "./street";
