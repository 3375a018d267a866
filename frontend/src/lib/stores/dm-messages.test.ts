import { afterEach, describe, expect, it, vi } from "vitest";
import { DM_MESSAGES_PAGE, KEEP_DM_THREADS, useDmMessagesStore, warmDmConversation } from "./dm-messages";
import { resetAllStores } from "./factory";

const mocks = vi.hoisted(() => ({ apiJson: vi.fn() }));
vi.mock("../core/api", async (original) => ({
  ...(await original<typeof import("../core/api")>()),
  apiJson: mocks.apiJson,
}));

afterEach(() => {
  resetAllStores();
  mocks.apiJson.mockReset();
});

const messages = (n: number) => Array.from({ length: n }, (_, i) => ({ id: `m${i}` }));

describe("warming direct-message conversations", () => {
  it("reads a conversation once, sharing a read in flight, and a failed read may be tried again", async () => {
    let answer!: (value: unknown) => void;
    mocks.apiJson.mockImplementationOnce(() => new Promise((resolve) => (answer = resolve)));
    const first = warmDmConversation("d/1");
    const second = warmDmConversation("d/1");
    expect(mocks.apiJson).toHaveBeenCalledTimes(1);
    expect(mocks.apiJson.mock.calls[0]![0]).toBe("/api/dms/conversations/d%2F1/messages?limit=50");
    answer({ messages: messages(DM_MESSAGES_PAGE) });
    await Promise.all([first, second]);
    expect(useDmMessagesStore.getState().byConversation["d/1"]).toMatchObject({ hasOlder: true });
    await warmDmConversation("d/1");
    expect(mocks.apiJson).toHaveBeenCalledTimes(1);

    mocks.apiJson.mockRejectedValueOnce(new Error("offline")).mockResolvedValueOnce([{ id: "m1" }]);
    await warmDmConversation("d2");
    expect(useDmMessagesStore.getState().byConversation.d2).toBeUndefined();
    await warmDmConversation("d2");
    expect(useDmMessagesStore.getState().byConversation.d2).toEqual({ messages: [{ id: "m1" }], hasOlder: false });
  });

  it("keeps only the most recently read conversations", async () => {
    mocks.apiJson.mockResolvedValue(messages(2));
    for (let i = 0; i <= KEEP_DM_THREADS; i++) await warmDmConversation(`d${i}`);
    const kept = Object.keys(useDmMessagesStore.getState().byConversation);
    expect(kept).toHaveLength(KEEP_DM_THREADS);
    expect(kept).not.toContain("d0");
    expect(kept).toContain(`d${KEEP_DM_THREADS}`);
  });

  it("drops an answer that arrives after the user changed", async () => {
    let answer!: (value: unknown) => void;
    mocks.apiJson.mockImplementationOnce(() => new Promise((resolve) => (answer = resolve)));
    const read = warmDmConversation("d1");
    resetAllStores();
    answer(messages(1));
    await read;
    expect(useDmMessagesStore.getState().byConversation).toEqual({});
  });
});
