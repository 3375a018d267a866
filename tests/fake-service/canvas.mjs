// The items of canvas channels as a model: members PUT and DELETE items, a later GET reads what
// they stored, and every change is told to the group's members over the socket as a channel
// update of scope "items".
//
//   const canvas = installCanvas(fake, { accounts, groups, push: dms.push });
//   canvas.items(g.id, ch.id)                       // what the service holds, lowest first
//   canvas.putDelayMs = 800;                        // PUTs answer late
//   canvas.puts                                     // every PUT received: { itemId, data }
import { memberRoute } from "./channels.mjs";

const json = (status, value) => ({ status, json: value });
const KINDS = new Set(["sticky", "text", "image", "drawing"]);

export function installCanvas(
  fake,
  { accounts = [], groups, push = () => {} },
) {
  const tokens = new Map(accounts.map((a) => [a.token, a.user.id]));
  const boards = new Map(); // "community/channel" → Map(item id → item)
  const of = (c, channelId) => {
    const k = `${c.id}/${channelId}`;
    if (!boards.has(k)) boards.set(k, new Map());
    return boards.get(k);
  };
  const tell = (c, channelId) => {
    for (const m of c.members.values())
      if (m.status === "active")
        push(m.user_id, {
          type: "community.channels.updated",
          community_id: c.id,
          channel_id: channelId,
          scope: "items",
        });
  };
  const sorted = (board) =>
    [...board.values()].sort((a, b) => a.position - b.position);

  const service = {
    puts: [],
    /** Milliseconds each PUT waits before it answers (a function of the PUT's number, or a number). */
    putDelayMs: 0,
    items(communityId, channelId) {
      return sorted(boards.get(`${communityId}/${channelId}`) ?? new Map());
    },
  };

  const route = (method, tail, handler) =>
    memberRoute(
      fake,
      { tokens, groups },
      method,
      `/channels/([^/]+)/items${tail}`,
      handler,
    );

  route("GET", "", (req, userId, c, [channelId]) =>
    json(200, { items: structuredClone(sorted(of(c, channelId))) }),
  );

  route("PUT", "/([^/]+)", async (req, userId, c, [channelId, itemId]) => {
    const body = req.json ?? {};
    if (!KINDS.has(body.kind) || typeof body.data !== "object" || !body.data)
      return json(422, { detail: "Not a canvas item" });
    const n = service.puts.push({ itemId, data: structuredClone(body.data) });
    const delay =
      typeof service.putDelayMs === "function"
        ? service.putDelayMs(n)
        : service.putDelayMs;
    const board = of(c, channelId);
    const item = {
      id: itemId,
      kind: body.kind,
      data: body.data,
      position: Number(body.position) || 0,
      created_by: board.get(itemId)?.created_by ?? userId,
      updated_at: new Date().toISOString(),
    };
    board.set(itemId, item);
    tell(c, channelId);
    return { status: 200, json: item, delayMs: delay };
  });

  route("DELETE", "/([^/]+)", (req, userId, c, [channelId, itemId]) => {
    of(c, channelId).delete(itemId);
    tell(c, channelId);
    return json(204);
  });

  return service;
}
