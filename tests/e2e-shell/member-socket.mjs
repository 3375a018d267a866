// Pieces the road tests share: another member's realtime socket as their page would open it, a
// wait on the test's own state, a real-pointer click repeated until the page shows its effect, the
// groups' models for signed-in members and the bodies an open channel shows.
import { installChannels } from "../fake-service/channels.mjs";
import { installCommunities } from "../fake-service/communities.mjs";
import { installDms } from "../fake-service/dms.mjs";

/** The other member's realtime socket, as a page of theirs would open it, with the frames it heard. */
export async function openSocketAs(base, token) {
  const answer = await fetch(`${base}/api/dms/realtime-token`, {
    method: "POST",
    headers: { Authorization: `Bearer ${token}` },
  });
  const { token: ticket } = await answer.json();
  const url = new URL(
    `/api/dms/ws?ticket=${encodeURIComponent(ticket)}&lead_ms=0`,
    base,
  );
  url.protocol = "ws:";
  const socket = new WebSocket(url);
  const heard = [];
  socket.addEventListener("message", (event) =>
    heard.push(JSON.parse(event.data)),
  );
  await new Promise((resolve, reject) => {
    socket.addEventListener("open", resolve, { once: true });
    socket.addEventListener("error", reject, { once: true });
  });
  return { socket, heard };
}

/** Polls `check` (test-side state) until it gives a truthy value, which it returns. */
export async function until(check, what, timeoutMs = 15_000) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = check();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 50));
  }
}

/**
 * Clicks with the real pointer until the page shows what the click does: on a loaded machine the
 * first click can land before the window manager has given the window the input focus.
 */
export async function clickUntil(page, selector, check, what, args = []) {
  for (let attempt = 1; ; attempt++) {
    await page.click(selector);
    try {
      return await page.waitFor(check, { args, what, timeoutMs: 5_000 });
    } catch (error) {
      if (attempt >= 4) throw error;
    }
  }
}

/** The direct-message, group and channel models for `accounts`, joined as the service joins them. */
export function installGroupModels(fake, accounts) {
  const dms = installDms(fake, { accounts });
  const groups = installCommunities(fake, { accounts, push: dms.push });
  const channels = installChannels(fake, { accounts, groups, dms });
  return { dms, groups, channels };
}

/** Run in the page: the bodies shown in the open channel, oldest first. */
export function shownBodies() {
  return [
    ...document.querySelectorAll(
      '[data-component="ChannelTranscript"] [data-part="bubble"]',
    ),
  ].map((b) => b.textContent);
}
