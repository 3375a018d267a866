import { afterEach, describe, expect, it, vi } from "vitest";
import {
  DOWNLOAD_UNAVAILABLE,
  downloadFileName,
  fetchWorkspaceDownload,
  parseWorkspaceFile,
  workspaceFileName,
  workspaceLink,
  workspaceView,
} from "./files";
import { fileSizeText } from "../stores/file-preview";

afterEach(() => {
  vi.restoreAllMocks();
});

describe("workspaceFileName", () => {
  it.each([
    ["sources/browser-research-ab12-9f.md", "Saved sources"],
    ["/workspace/Sources/Browser-Research-AB12.md", "Saved sources"],
    ["sources/browser-research-xyz.md", "browser-research-xyz.md"],
    ["notes/sources/browser-research-ab12.md", "browser-research-ab12.md"],
    ["reports/q3/summary.md", "summary.md"],
    ["/", "Saved work"],
  ])("%s → %s", (path, name) => {
    expect(workspaceFileName(path)).toBe(name);
  });
  it("saves a download under the last segment, else 'download'", () => {
    expect(downloadFileName("a/b/c.txt")).toBe("c.txt");
    expect(downloadFileName("")).toBe("download");
  });
});

describe("workspaceView", () => {
  const file = (fields: Record<string, unknown>) => parseWorkspaceFile({ path: "f", ...fields });
  const download = "/api/pelloch/workspace/download?path=x";
  it.each([
    [{ path: "pic.png", mime_type: "image/png", download_url: download }, "image"],
    [{ path: "pic.png", mime_type: "image/png", download_url: "https://cdn.test/pic.png" }, "download"],
    [{ path: "a.zip", mime_type: "application/zip", download_url: download }, "download"],
    [{ path: "page.HTML", content: "<p>x</p>" }, "html"],
    [{ path: "page.htm", content: "<p>x</p>" }, "html"],
    [{ path: "notes.md", content: "# x" }, "markdown"],
    [{ path: "log.txt", content: "x" }, "text"],
    [{ path: "pic.png", content: "" }, "text"],
  ])("%o → %s", (fields, view) => {
    expect(workspaceView(file(fields))).toBe(view);
  });
  it("refuses a record without a path", () => {
    expect(() => parseWorkspaceFile({ content: "x" })).toThrow(/"path"/);
  });
});

describe("the caption's file size", () => {
  it.each([
    [0, "0 B"],
    [1023, "1023 B"],
    [1024, "1 KB"],
    [1_048_575, "1024 KB"],
    [1_048_576, "1.0 MB"],
    [2_516_582, "2.4 MB"],
  ])("%d → %s", (bytes, text) => {
    expect(fileSizeText(bytes)).toBe(text);
  });
});

describe("downloads and links", () => {
  it("refuses a download outside the workspace path without a request", async () => {
    const fetchSpy = vi.spyOn(globalThis, "fetch");
    for (const url of [
      "https://elsewhere.test/x",
      "/api/pelloch/workspace/downloadx",
      "//evil.test/api/pelloch/workspace/download?",
      null,
    ])
      await expect(fetchWorkspaceDownload(url)).rejects.toThrow(DOWNLOAD_UNAVAILABLE);
    expect(fetchSpy).not.toHaveBeenCalled();
  });
  it("links with the owner when one is given", () => {
    expect(workspaceLink("a b/c.md")).toBe("/chat?workspace=a+b%2Fc.md");
    expect(workspaceLink("c.md", "u2")).toBe("/chat?workspace=c.md&owner=u2");
  });
});
