import { beforeEach, describe, expect, it } from "vitest";
import { catalogStore, closeCatalog, openCatalog, refreshCatalog, CATALOG_ERROR } from "./catalog-store";
import type { CatalogEntry } from "./records";

const entry = (id: string): CatalogEntry => ({
  id,
  kind: "composio",
  name: id,
  description: "",
  status: "unknown",
  logo: null,
});

function deferred() {
  let resolve!: (value: CatalogEntry[]) => void;
  let reject!: (error: Error) => void;
  const promise = new Promise<CatalogEntry[]>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject, load: () => promise };
}

beforeEach(() => closeCatalog());

describe("the catalog store", () => {
  it("drops an answer older than a newer request", async () => {
    openCatalog("u1");
    const first = deferred();
    const second = deferred();
    const a = refreshCatalog(first.load);
    const b = refreshCatalog(second.load);
    second.resolve([entry("new")]);
    await b;
    first.resolve([entry("old")]);
    await a;
    expect(catalogStore.getState().entries.map((e) => e.id)).toEqual(["new"]);
  });

  it("never shows another owner's answer or error", async () => {
    openCatalog("u1");
    const late = deferred();
    const failing = deferred();
    const a = refreshCatalog(late.load);
    const b = refreshCatalog(failing.load);
    openCatalog("u2");
    late.resolve([entry("u1-only")]);
    failing.reject(new Error("no"));
    await Promise.all([a, b]);
    expect(catalogStore.getState()).toMatchObject({ owner: "u2", entries: [], error: null });
  });

  it("shows the failure with an empty list", async () => {
    openCatalog("u1");
    await refreshCatalog(() => Promise.resolve([entry("a")]));
    await refreshCatalog(() => Promise.reject(new Error("500")));
    expect(catalogStore.getState()).toMatchObject({ entries: [], error: CATALOG_ERROR });
  });
});
