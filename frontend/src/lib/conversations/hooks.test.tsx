import { act, StrictMode } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { resetAllStores } from "../stores/factory";
import { useConversationEngine } from "./hooks";
import { installFakeService, settle, type FakeService } from "./test-service";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let service: FakeService;
let root: Root;
let host: HTMLElement;

beforeEach(() => {
  localStorage.clear();
  resetAllStores();
  service = installFakeService();
  service.addConversation({ id: "c1" });
  service.addMessage("c1", "user", "Hello");
  service.addMessage("c1", "assistant", "Hi there");
  service.addConversation({ id: "c2" });
  service.addMessage("c2", "user", "Other");
  host = document.createElement("div");
  root = createRoot(host);
});
afterEach(() => {
  act(() => root.unmount());
  resetAllStores();
  vi.unstubAllGlobals();
});

function Transcript({ id }: { id: string | null }) {
  const chat = useConversationEngine(id);
  return <p>{chat.messages.map((m) => m.content).join(" / ")}</p>;
}

const render = async (element: React.ReactElement) => {
  await act(async () => {
    root.render(element);
    await settle();
  });
};

describe("useConversationEngine", () => {
  it("shows the conversation it is given and follows a change of id", async () => {
    await render(<Transcript id="c1" />);
    expect(host.textContent).toBe("Hello / Hi there");
    await render(<Transcript id="c2" />);
    expect(host.textContent).toBe("Other");
    await render(<Transcript id={null} />);
    expect(host.textContent).toBe("");
  });

  it("under strict mode's second mount it still follows the conversation, and stops after unmount", async () => {
    await render(
      <StrictMode>
        <Transcript id="c1" />
      </StrictMode>,
    );
    expect(host.textContent).toBe("Hello / Hi there");
    const asks = () => service.requests("GET", "/api/pelloch/conversations/c1/turn").length;
    const before = asks();
    await act(async () => {
      window.dispatchEvent(new Event("focus"));
      await settle();
    });
    expect(asks()).toBe(before + 1);
    act(() => root.unmount());
    window.dispatchEvent(new Event("focus"));
    await settle();
    expect(asks()).toBe(before + 1);
    root = createRoot(host);
  });
});
