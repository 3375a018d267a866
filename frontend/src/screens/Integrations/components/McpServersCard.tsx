import { useCallback, useEffect, useState, type FormEvent } from "react";
import * as client from "../../../lib/integrations/client";
import type { McpServer } from "../../../lib/integrations/records";
import { Button } from "../../../ui/Button";
import { Checkbox } from "../../../ui/fields/Checkbox";
import { TextInput } from "../../../ui/fields/TextInput";
import { Notice } from "../../../ui/Surfaces";
import { Skeleton } from "../../../ui/Skeleton";
import { useOneAction } from "./useOneAction";
import { McpServerRow } from "./McpServerRow";

const RETURN_TEXTS: Record<string, { tone: "success" | "warning"; text: string }> = {
  done: { tone: "success", text: "Signed in. Check the server's tools, then turn it on." },
  failed: { tone: "warning", text: "Sign-in didn't finish. Try again." },
  cancelled: { tone: "warning", text: "Sign-in was cancelled." },
};

/** Remote MCP servers the user connects by address. */
export function McpServersCard({ returnStatus }: { returnStatus: string | null }) {
  const [servers, setServers] = useState<McpServer[] | null>(null);
  const { busy, error, setError, act: runOne } = useOneAction();
  const [notice, setNotice] = useState<string | null>(null);
  const [url, setUrl] = useState("");
  const [useToken, setUseToken] = useState(false);
  const [headerName, setHeaderName] = useState("Authorization");
  const [headerValue, setHeaderValue] = useState("");

  const reload = useCallback(async () => {
    try {
      setServers(await client.loadMcpServers());
    } catch {
      setError("Your servers couldn't load. Please try again.");
      setServers((s) => s ?? []);
    }
  }, [setError]);
  useEffect(() => void reload(), [reload]);

  const act = (run: () => Promise<void>, failure: string) =>
    runOne(async () => {
      await run();
      await reload();
    }, failure);

  const add = (event: FormEvent) => {
    event.preventDefault();
    const address = url.trim();
    if (!address) return;
    void act(async () => {
      await client.addMcpServer(address, useToken ? { name: headerName.trim(), value: headerValue } : undefined);
      setUrl("");
      setHeaderValue("");
    }, "That server couldn't be added.");
  };

  const shownReturn = returnStatus ? RETURN_TEXTS[returnStatus] : undefined;
  return (
    <div data-component="McpServersCard" className="flex flex-col gap-3">
      <p className="type-body-sm">
        Connect any app that has an MCP server, by its address. Pelloch signs in the way the server asks.
      </p>
      {shownReturn && <Notice tone={shownReturn.tone}>{shownReturn.text}</Notice>}
      {notice && <Notice tone="success">{notice}</Notice>}
      {error && <Notice tone="error">{error}</Notice>}
      <form className="flex flex-col gap-2" onSubmit={add}>
        <label htmlFor="mcp-url" className="type-label-sm">
          Server address
        </label>
        <TextInput
          id="mcp-url"
          value={url}
          placeholder="https://mcp.example.com/mcp"
          onChange={(e) => setUrl(e.target.value)}
        />
        <Checkbox checked={useToken} onChange={setUseToken} label="The server uses a token instead of a sign-in page" />
        {useToken && (
          <div className="grid gap-2 sm:grid-cols-2">
            <TextInput aria-label="Header name" value={headerName} onChange={(e) => setHeaderName(e.target.value)} />
            <TextInput
              aria-label="Header value"
              type="password"
              autoComplete="off"
              value={headerValue}
              onChange={(e) => setHeaderValue(e.target.value)}
            />
          </div>
        )}
        <div>
          <Button type="submit" size="sm" disabled={busy || !url.trim()}>
            Add server
          </Button>
        </div>
      </form>
      {servers === null ? (
        <Skeleton className="h-12 w-full" />
      ) : (
        servers.length > 0 && (
          <ul className="flex flex-col gap-2" aria-label="MCP servers">
            {servers.map((server) => (
              <McpServerRow
                key={server.id}
                server={server}
                busy={busy}
                onAction={act}
                onSignedIn={() => {
                  setNotice("Signed in. Check the server's tools, then turn it on.");
                  void reload();
                }}
                onError={setError}
              />
            ))}
          </ul>
        )
      )}
    </div>
  );
}
