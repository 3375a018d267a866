import { useEffect, useRef, useState } from "react";
import { ApiError } from "../../../lib/core/api-error";
import { openOutside } from "../../../lib/core/links";
import * as client from "../../../lib/integrations/client";
import type { McpServer } from "../../../lib/integrations/records";
import { handOffSignIn } from "../../../lib/integrations/sign-in";
import { Button } from "../../../ui/Button";
import { AppAccessPanel } from "./AppAccessPanel";
import { Switch } from "../../../ui/fields/Switch";

const STATUS_TEXT: Record<string, string> = { ready: "Ready", needs_sign_in: "Needs sign-in" };

interface DeviceCode {
  uri: string;
  code: string;
  /** The seconds until the next ask, as the service last set them. */
  interval: number;
  /** How many asks have been answered. */
  answered: number;
}

function hostOf(url: string): string {
  try {
    return new URL(url).host;
  } catch {
    return url;
  }
}

export interface McpServerRowProps {
  server: McpServer;
  busy: boolean;
  onAction: (run: () => Promise<void>, failure: string) => Promise<void>;
  onSignedIn: () => void;
  onError: (text: string) => void;
}

/**
 * One MCP server. A device-code sign-in shows the code and asks the service every `interval`
 * seconds (the service may change it) until it is done; a 422 answer ends it with its message,
 * other failures keep asking.
 */
export function McpServerRow({ server, busy, onAction, onSignedIn, onError }: McpServerRowProps) {
  const [device, setDevice] = useState<DeviceCode | null>(null);
  const timer = useRef<number | undefined>(undefined);

  useEffect(() => () => window.clearTimeout(timer.current), []);

  const stop = () => {
    window.clearTimeout(timer.current);
    setDevice(null);
  };

  const poll = (seconds: number, answered = 0) => {
    setDevice((d) => (d ? { ...d, interval: seconds, answered } : d));
    timer.current = window.setTimeout(async () => {
      try {
        const answer = await client.pollMcpSignIn(server.id);
        if (answer.status === "done") {
          stop();
          onSignedIn();
          return;
        }
        poll(answer.interval ?? seconds, answered + 1);
      } catch (error) {
        if (error instanceof ApiError && error.status === 422) {
          stop();
          onError(error.message || "Sign-in didn't finish. Try again.");
          return;
        }
        poll(seconds, answered + 1);
      }
    }, seconds * 1000);
  };

  const signIn = () =>
    onAction(async () => {
      const answer = await client.startMcpSignIn(server.id);
      if (answer.kind === "redirect") {
        handOffSignIn(answer.authorize_url);
        return;
      }
      setDevice({ uri: answer.verification_uri, code: answer.user_code, interval: answer.interval, answered: 0 });
      poll(answer.interval);
    }, "Sign-in couldn't start.");

  const needsSignIn = server.status === "needs_sign_in";
  return (
    <li
      data-component="McpServerRow"
      data-server={server.id}
      className="flex flex-col gap-2 rounded-lg border border-(--color-border-subtle) p-3"
    >
      <div className="flex flex-wrap items-center gap-2">
        <p className="type-label-md flex-1">{server.name}</p>
        <span className="type-label-sm text-(--color-text-secondary)">
          {STATUS_TEXT[server.status] ?? "Can't reach it"}
        </span>
      </div>
      <p className="type-body-xs break-all text-(--color-text-secondary)">{server.url}</p>
      {server.error && <p className="type-body-xs text-(--color-state-error-strong)">{server.error}</p>}
      {device ? (
        <div
          className="flex flex-col gap-2"
          role="status"
          data-interval={device.interval}
          data-answered={device.answered}
        >
          <p className="type-body-sm">Approve this code on {hostOf(device.uri)}, then come back here.</p>
          <p className="type-heading-sm font-mono tracking-widest">{device.code}</p>
          <div className="flex flex-wrap gap-2">
            <Button size="sm" onClick={() => openOutside(device.uri)}>
              Open to approve
            </Button>
            <Button size="sm" variant="ghost" onClick={stop}>
              Cancel
            </Button>
          </div>
          <p className="type-body-xs text-(--color-text-secondary)">Waiting for you to approve…</p>
        </div>
      ) : (
        <div className="flex flex-wrap gap-2">
          {(needsSignIn || server.auth !== "oauth") && (
            <Button size="sm" disabled={busy} onClick={() => void signIn()}>
              {needsSignIn ? "Sign in" : "Sign in to your account"}
            </Button>
          )}
          <Button
            size="sm"
            variant="secondary"
            disabled={busy}
            onClick={() => void onAction(() => client.refreshMcpTools(server.id), "The server's tools couldn't load.")}
          >
            Refresh tools
          </Button>
          <Button
            size="sm"
            variant="ghost"
            disabled={busy}
            onClick={() => void onAction(() => client.removeMcpServer(server.id), "That server couldn't be removed.")}
          >
            Remove
          </Button>
        </div>
      )}
      {server.status === "ready" && (
        <Switch
          checked={server.enabled}
          disabled={busy}
          label="Let Pelloch use this server"
          description="Its tools stay off until this is on. Check what each one does below first."
          onChange={(on) => void onAction(() => client.setMcpEnabled(server.id, on), "That change didn't save.")}
        />
      )}
      {server.status === "ready" && server.slug && <AppAccessPanel toolkit={`mcp_${server.slug}`} name={server.name} />}
    </li>
  );
}
