import { describe, expect, it } from "vitest";
import { readCatalog, readChoices, readCodingAgents, readFolders, readRegistration } from "./records";

describe("records read at the edge", () => {
  it.each([
    ["folders that are not a list", () => readFolders({ folders: "x" }), /folders: folders is not a list/],
    ["a folder without a directory", () => readFolders([{ label: "v" }]), /folder: directory is not a text/],
    ["a count that is text", () => readFolders([{ directory: "/v", file_count: "3" }]), /file_count is not a number/],
    ["projects that are an object", () => readCodingAgents({ projects: {} }), /projects is not a list/],
    [
      "harnesses holding a number",
      () => readCodingAgents({ projects: [{ directory: "/a", harnesses: [1] }] }),
      /harnesses/,
    ],
    ["a registration without device", () => readRegistration({ coding_projects: [] }), /device_id is not a text/],
    ["a catalog answer that is null", () => readCatalog(null), /catalog is not an object/],
  ])("refuses %s with a clear error", (_name, read, message) => expect(read).toThrow(message));

  it("fills what the service may leave out", () => {
    const { projects } = readCodingAgents({ projects: [{ directory: "/a", sync_scope: "weird" }] });
    expect(projects[0]).toMatchObject({
      name: "/a",
      workspaces: ["/a"],
      sync_scope: "last_30_days",
      connected: false,
      territory: null,
    });
  });

  it("keeps only learning choices it knows", () => {
    expect(
      readChoices([
        { topic: "a", disposition: "own" },
        { topic: "b", disposition: "maybe" },
      ]),
    ).toEqual([{ topic: "a", disposition: "own" }]);
  });
});
