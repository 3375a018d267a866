export * from "./narrowing";
export { applyLendEdit, fetchOwnLends, readOwnLend, takeBackLend } from "./client";
