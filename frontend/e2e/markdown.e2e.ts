// The Markdown view in a real browser: the mathematics rules, code blocks with their copy control
// (with and without the asynchronous clipboard), references and path links, streaming without
// half-built constructs, the parse cache, and a corpus of script injections that must all stay
// inert.
import type { Page } from "playwright-core";
import { beforeEach, describe, expect, it } from "vitest";
import { context, fake, useBrowserSuite, waitFor, withShell } from "./harness";

useBrowserSuite();

interface Item {
  text: string;
  html?: string;
  variant?: "chat" | "article" | "inline";
  highlight?: boolean;
  references?: boolean;
}

let page: Page;

async function open(p: Page): Promise<void> {
  await p.goto(`${fake.origin}/__e2e/markdown.html`);
  await p.waitForFunction(() => document.body.dataset.ready === "1");
}

async function render(items: Item[]): Promise<void> {
  await page.evaluate((list) => (window.__orr.render as (i: unknown) => void)(list), items);
  await page.waitForFunction(
    (n) =>
      document.querySelectorAll('[data-testid^="item-"] [data-component="Markdown"]:not([data-pending])').length === n,
    items.length,
  );
}

const item = (i: number) => page.locator(`[data-testid="item-${i}"]`);

beforeEach(async () => {
  page = await context.newPage();
});

describe("mathematics", () => {
  it("keeps prices and code as text and renders formulas", async () => {
    await open(page);
    const FF = "\f";
    await render([
      { text: "It costs $5 or $10." },
      { text: "Then $x^2$ grows." },
      { text: "Pay $ 5 now." },
      { text: `Half is $${FF}rac{1}{2}$.` },
      { text: "$$\\int_0^1 x\\,dx$$" },
      { text: "Run `echo $HOME $5` first.\n\n```sh\nprice=$5; echo $x^2$\n```" },
      { text: "It costs $5 or $10, and $x^2$ grows." },
      { text: "Pay $3 now.\nThen $y$ later." },
    ]);
    expect(await item(0).innerText()).toBe("It costs $5 or $10.");
    expect(await item(0).locator(".katex").count()).toBe(0);
    expect(await item(1).locator(".katex").count()).toBe(1);
    expect(await item(1).locator(".katex-mathml annotation").textContent()).toBe("x^2");
    expect(await item(2).innerText()).toBe("Pay $ 5 now.");
    expect(await item(2).locator(".katex").count()).toBe(0);
    expect(await item(3).locator(".katex .mfrac").count()).toBe(1);
    expect(await item(4).locator(".katex-display").count()).toBe(1);
    expect(await item(5).locator(".katex").count()).toBe(0);
    expect(await item(5).locator("code").first().textContent()).toBe("echo $HOME $5");
    expect(await item(5).locator("pre code").textContent()).toBe("price=$5; echo $x^2$\n");
    // Prices beside a formula stay text; only the formula is mathematics.
    for (const [index, formula, prose] of [
      [6, "x^2", "It costs $5 or $10, and "],
      [7, "y", "Pay $3 now."],
    ] as const) {
      expect(await item(index).locator(".katex").count()).toBe(1);
      expect(await item(index).locator(".katex-mathml annotation").textContent()).toBe(formula);
      expect(await item(index).innerText()).toContain(prose);
    }
  });
});

describe("code blocks", () => {
  const python = "def add(a, b):\n    return a + b\n\nprint(add(1, 2))";

  it.each([{ asyncClipboard: true }, { asyncClipboard: false }])(
    "the copy control copies the code and says so for 2 s (async clipboard: $asyncClipboard)",
    async ({ asyncClipboard }) => {
      if (asyncClipboard) {
        await context.grantPermissions(["clipboard-read", "clipboard-write"], { origin: fake.origin });
      } else {
        await page.addInitScript(() => {
          delete (Navigator.prototype as { clipboard?: unknown }).clipboard;
        });
      }
      // What the document's copy command put on the clipboard, seen from the copy event.
      await page.addInitScript(() => {
        document.addEventListener("copy", () => {
          const active = document.activeElement as HTMLTextAreaElement | null;
          (window as unknown as { copied: string }).copied = active?.value ?? "";
        });
      });
      await page.clock.install();
      await open(page);
      await render([{ text: `Try:\n\n\`\`\`python\n${python}\n\`\`\``, variant: "article" }]);
      const snippet = item(0).locator('[data-component="CodeSnippet"]');
      expect(await snippet.getAttribute("data-language")).toBe("python");
      expect(await snippet.locator(".linenumber").allTextContents()).toEqual(["1", "2", "3", "4"]);
      const button = page.getByRole("button", { name: "Copy Python code" });
      expect(await button.getAttribute("title")).toBe("Copy code");
      expect(await button.getAttribute("data-affordance-id")).toMatch(/^markdown\.code\.\d+\.copy$/);
      await button.click();
      const copied = page.getByRole("button", { name: "Code copied" });
      await copied.waitFor();
      expect(await copied.getAttribute("title")).toBe("Copied");
      const onClipboard = asyncClipboard
        ? await page.evaluate(() => navigator.clipboard.readText())
        : await page.evaluate(() => (window as unknown as { copied: string }).copied);
      expect(onClipboard).toBe(python);
      await page.clock.runFor(1_900);
      expect(await copied.count()).toBe(1);
      await page.clock.runFor(200);
      await page.getByRole("button", { name: "Copy Python code" }).waitFor();
    },
  );

  it("chat messages keep code plain unless asked to highlight; a block without language has no label", async () => {
    await open(page);
    await render([
      { text: "```python\nx = 1\n```" },
      { text: "```\nplain\ntext\n```", highlight: true },
      { text: "inline `x = 1` only", highlight: true },
    ]);
    expect(await item(0).locator('[data-component="CodeSnippet"]').count()).toBe(0);
    expect(await item(1).getByRole("button", { name: "Copy code" }).count()).toBe(1);
    expect(await item(2).locator('[data-component="CodeSnippet"]').count()).toBe(0);
  });
});

describe("references and path links", () => {
  it("links known references to their routes and leaves the rest literal", async () => {
    await open(page);
    await render([
      {
        text: "Plan: [[ref:pursuit:p1|Trip]] and [[ref:mystery:x|What]] and [[ref:pursuit: |Empty]]",
        references: true,
      },
      { text: "see /learn/v4/abc.", references: true },
      { text: "```\ncd /learn/v4/abc\n```", references: true },
    ]);
    const trip = item(0).getByRole("link", { name: "Trip" });
    expect(await trip.getAttribute("href")).toBe("/pursuits/p1");
    expect(await item(0).innerText()).toBe("Plan: Trip and [[ref:mystery:x|What]] and [[ref:pursuit: |Empty]]");
    expect(await item(0).getByRole("link").count()).toBe(1);
    const path = item(1).getByRole("link");
    expect(await path.getAttribute("href")).toBe("/learn/v4/abc");
    expect(await path.textContent()).toBe("/learn/v4/abc");
    expect(await item(1).innerText()).toBe("see /learn/v4/abc.");
    expect(await item(2).getByRole("link").count()).toBe(0);
    await trip.click();
    await page.waitForURL(`${fake.origin}/pursuits/p1`);
  });
});

describe("streaming", () => {
  it("never shows a half link, a half reference or an unclosed fence while a reply arrives", async () => {
    await open(page);
    const reply =
      "Here is [the guide](https://example.org/guide) and [[ref:pursuit:p1|your trip]].\n\n```python\nprint('hi')\nprint('there')\n```\n\nDone **now**.";
    const tokens = reply.match(/.{1,3}/gs)!;
    const shown = await page.evaluate(
      ([t]) => (window.__orr.stream as (t: string[], ms: number) => Promise<string[]>)(t, 70),
      [tokens] as const,
    );
    expect(shown.length).toBeGreaterThan(5);
    for (const html of shown) {
      const text = html.replace(/<[^>]+>/g, "");
      expect(text).not.toMatch(/\]\(|\[\[|```|\*\*/);
      expect(html).not.toMatch(/href="https:\/\/example\.org\/gui?d?"/);
    }
    const final = page.locator('[data-testid="stream"]');
    expect(await final.getByRole("link", { name: "the guide" }).getAttribute("href")).toBe("https://example.org/guide");
    expect(await final.getByRole("link", { name: "your trip" }).getAttribute("href")).toBe("/pursuits/p1");
  });

  it("shows a display formula as maths while its lines arrive, never as raw TeX", async () => {
    await open(page);
    const reply = "The area is\n\n$$\n\\int_0^1 x\\,dx = \\frac{1}{2}\n$$\n\nDone.";
    const tokens = reply.match(/.{1,3}/gs)!;
    const shown = await page.evaluate(
      ([t]) => (window.__orr.stream as (t: string[], ms: number) => Promise<string[]>)(t, 40),
      [tokens] as const,
    );
    const withFormula = shown.filter((html) => html.includes("int"));
    expect(withFormula.length).toBeGreaterThan(3);
    for (const html of withFormula) {
      expect(html).not.toContain("katex-error");
      const visible = html.replace(/<annotation[\s\S]*?<\/annotation>/g, "").replace(/<[^>]+>/g, "");
      expect(visible).not.toMatch(/\$\$|\\int/);
    }
  });
});

describe("the parse cache", () => {
  it("parses a text once however often it is rendered, and a plain sentence not at all", async () => {
    await open(page);
    const parses = () =>
      page.evaluate(() => (window.__orr.markdown as { markdownStats: { parses: number } }).markdownStats.parses);
    const start = await parses();
    await render([{ text: "**Bold** move" }, { text: "**Bold** move" }]);
    expect(await parses()).toBe(start + 1);
    await render([]);
    await render([{ text: "**Bold** move" }]);
    expect(await parses()).toBe(start + 1);
    await render([{ text: "Just a plain sentence, nothing more." }]);
    expect(await parses()).toBe(start + 1);
    expect(await item(0).innerText()).toBe("Just a plain sentence, nothing more.");
  });
});

describe("many texts at once", () => {
  const many = (n: number, salt: string): Item[] =>
    Array.from({ length: n }, (_, i) => ({
      text: `Answer **${i}${salt}** with $x_${i}$:\n\n\`\`\`python\nprint(${i})\n\`\`\`\n\n- [docs](https://example.com/${i})`,
      highlight: true,
    }));

  it("are parsed over later frames, those on screen first, and end as a direct render would", async () => {
    await open(page);
    // Rendered and scrolled to the end in one go, as a conversation opens at its latest message;
    // then the order in which the texts finish, frame by frame.
    const { pendingAtOnce, order } = await page.evaluate(
      async (list) => {
        (window.__orr.render as (i: unknown) => void)(list);
        const pendingAtOnce = await (window.__orr.whenShown as (n: number, scroll: boolean) => Promise<number>)(
          list.length,
          true,
        );
        const rows = [...document.querySelectorAll('[data-testid^="item-"]')];
        const waiting = new Set(rows.filter((row) => row.querySelector("[data-pending]")));
        const order: number[] = [];
        await new Promise<void>((resolve) => {
          const look = () => {
            for (const row of [...waiting]) {
              if (row.querySelector("[data-pending]")) continue;
              waiting.delete(row);
              order.push(rows.indexOf(row));
            }
            if (waiting.size === 0) resolve();
            else requestAnimationFrame(look);
          };
          look();
        });
        return { pendingAtOnce, order };
      },
      many(100, "a"),
    );
    expect(pendingAtOnce).toBeGreaterThan(50);
    expect(order.slice(0, 5).filter((i) => i < 80)).toEqual([]);
    const row7 = item(7);
    expect(await row7.locator("strong").textContent()).toBe("7a");
    expect(await row7.locator(".katex").count()).toBe(1);
    expect(await row7.locator('[data-component="CodeSnippet"] code').innerText()).toContain("print(7)");
    expect(await row7.getByRole("link", { name: "docs" }).getAttribute("href")).toBe("https://example.com/7");
    expect(await row7.locator("[aria-busy]").count()).toBe(0);
  });

  // A conversation's mix: plain questions, and answers with emphasis, a link, maths and code.
  const conversation = (n: number, salt: string): Item[] =>
    Array.from({ length: n }, (_, i) =>
      i % 2 === 0
        ? { text: `Question ${i}${salt}: how do I print the total of a list?` }
        : {
            text: `Answer **${i}${salt}**, see [the docs](https://example.com/${i}) and $x_${i}$:\n\n\`\`\`python\nprint(sum([${i}, 1]))\n\`\`\``,
            highlight: true,
          },
    );

  it("settle on what each text renders to on its own, all shown down to the end", async () => {
    const list = conversation(60, "c");
    // Each text alone, so rendered at once; then all of them on a fresh page with empty caches.
    await open(page);
    const direct = await page.evaluate(async (items) => {
      const frame = () => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
      const out: Array<{ html: string; text: string }> = [];
      for (const one of items) {
        (window.__orr.render as (i: unknown) => void)([one]);
        await frame();
        const row = document.querySelector<HTMLElement>('[data-testid="item-0"]')!;
        out.push({ html: row.innerHTML, text: row.innerText });
        (window.__orr.render as (i: unknown) => void)([]);
        await frame();
      }
      return out;
    }, list);
    expect(direct.filter((d) => d.html.includes("data-pending"))).toEqual([]);

    await open(page);
    const waitingAtOnce = await page.evaluate((items) => {
      (window.__orr.render as (i: unknown) => void)(items);
      return (window.__orr.whenShown as (n: number, scroll: boolean) => Promise<number>)(items.length, true);
    }, list);
    // Only the first few render in the frame that mounts them all.
    expect(list.length - waitingAtOnce).toBeLessThanOrEqual(4);
    await page.waitForFunction(() => document.querySelectorAll("[data-pending]").length === 0);
    const settled = await page.evaluate(() => {
      window.scrollTo(0, document.body.scrollHeight);
      const rows = [...document.querySelectorAll<HTMLElement>('[data-testid^="item-"]')];
      const last = rows.at(-1)!.getBoundingClientRect();
      return {
        rows: rows.map((row) => ({ html: row.innerHTML, text: row.innerText })),
        lastInView: last.height > 0 && last.bottom <= window.innerHeight + 1 && last.top >= 0,
      };
    });
    expect(settled.rows).toEqual(direct);
    expect(settled.lastInView).toBe(true);
  });

  it("keep showing a view's earlier text while its changed text waits", async () => {
    await open(page);
    await render(conversation(40, "d"));
    const before = await page.locator('[data-testid="item-39"]').innerText();
    const during = await page.evaluate(
      async (items) => {
        (window.__orr.render as (i: unknown) => void)(items);
        // The task in which the new texts first render.
        const first = () => document.querySelector('[data-testid="item-0"]')!.textContent!.includes("0e");
        while (!first()) await new Promise((resolve) => setTimeout(resolve, 0));
        return {
          waiting: document.querySelectorAll("[data-pending]").length,
          hidden: document.querySelectorAll(".orr-markdown-pending").length,
          last: document.querySelector<HTMLElement>('[data-testid="item-39"]')!.innerText,
        };
      },
      conversation(40, "e"),
    );
    expect(during.waiting).toBeGreaterThan(20);
    expect(during.hidden).toBe(0);
    expect(during.last).toBe(before);
    await page.waitForFunction(() => document.querySelectorAll("[data-pending]").length === 0);
    expect(await page.locator('[data-testid="item-39"]').innerText()).toContain("39e");
  });

  it("render a text on its own at once", async () => {
    await open(page);
    const pending = await page.evaluate(
      ([list, scroll]) => {
        (window.__orr.render as (i: unknown) => void)(list);
        return (window.__orr.whenShown as (n: number, scroll: boolean) => Promise<number>)(list.length, scroll);
      },
      [many(1, "b"), false] as const,
    );
    expect(pending).toBe(0);
  });
});

describe("links and pictures of service text", () => {
  it("refuses links to schemes that are no web, mail or phone address, in both link filters", async () => {
    await open(page);
    const refused = ["data:text/html,hi", "vbscript:msgbox(1)", "file:///etc/passwd", "blob:https://x.test/1"];
    const items: Item[] = [];
    for (const href of refused) {
      items.push({ text: `see [it](${href}) here`, variant: "chat", references: true });
      items.push({ text: `see [it](${href}) here`, variant: "chat" });
    }
    items.push({ text: "see [it](https://example.org/a) here", variant: "chat" });
    await render(items);
    for (let i = 0; i < refused.length * 2; i += 1) {
      expect(await item(i).innerText()).toBe("see it here");
      expect(await item(i).locator("a").count()).toBe(0);
    }
    expect(
      await item(refused.length * 2)
        .locator("a")
        .getAttribute("href"),
    ).toBe("https://example.org/a");
  });

  it("loads pictures only through the service or from its own origins; another host's shows its description", async () => {
    await open(page);
    await render([
      { text: "![pixel](https://tracker.example/p.gif) and ![chart](/api/files/c.png)", variant: "chat" },
      { text: "![pixel](https://tracker.example/p.gif)\n\n![chart](/api/files/c.png)", variant: "article" },
    ]);
    for (const i of [0, 1]) {
      const sources = await item(i)
        .locator("img")
        .evaluateAll((imgs) => imgs.map((img) => img.getAttribute("src")));
      expect(sources).toEqual([`${fake.origin}/api/files/c.png`]);
      expect(await item(i).innerText()).toContain("pixel");
    }
    await page.evaluate(
      (list) => (window.__orr.render as (i: unknown) => void)(list),
      [
        {
          text: "",
          html: '<p>A <img src="https://tracker.example/p.gif" alt="pixel"><img src="/api/files/c.png" alt="chart"></p>',
        },
      ],
    );
    await item(0).locator("p").waitFor();
    expect(
      await item(0)
        .locator("img")
        .evaluateAll((imgs) => imgs.map((img) => img.getAttribute("src"))),
    ).toEqual([`${fake.origin}/api/files/c.png`]);
    expect(fake.requests("GET").filter((r) => r.headers.host?.includes("tracker"))).toEqual([]);
  });

  it("a link in an HTML body opens in the system browser and never moves the page; an in-app path is routed", async () => {
    const shell = await withShell(context);
    await open(page);
    await page.evaluate(
      (list) => (window.__orr.render as (i: unknown) => void)(list),
      [
        {
          text: "",
          html: '<p><a href="https://elsewhere.example/x">out</a> <a href="/chat/c2">in</a> <a href="vbscript:x">no</a> <a href="/\\evil.example/x">slash</a></p>',
        },
      ],
    );
    const before = page.url();
    await item(0).getByText("out").click();
    await waitFor(() => shell.calls("plugin:opener|open_url").length === 1);
    expect(shell.calls("plugin:opener|open_url").map((c) => (c.args as { url: string }).url)).toEqual([
      "https://elsewhere.example/x",
    ]);
    expect(page.url()).toBe(before);
    // Refused: a scheme that is no address, and a path that parses as another host.
    for (const text of ["no", "slash"]) {
      await item(0).getByText(text, { exact: true }).click();
      expect(page.url()).toBe(before);
    }
    await item(0).getByText("in").click();
    await expect.poll(() => page.locator('[data-testid="where"]').textContent()).toBe("/chat/c2");
    expect(shell.calls("plugin:opener|open_url")).toHaveLength(1);
  });
});

describe("script injection", () => {
  const PAYLOADS = [
    "<script>window.__pwned('script')</script>",
    "<img src=x onerror=\"window.__pwned('img')\">",
    "[click](javascript:window.__pwned('link'))",
    "[click](JaVaScRiPt:window.__pwned('link-case'))",
    "[click](&#106;avascript:window.__pwned('entity'))",
    "[click](java\tscript:window.__pwned('tab'))",
    "![x](javascript:window.__pwned('image-src'))",
    "<javascript:window.__pwned('autolink')>",
    '<svg onload="window.__pwned(\'svg\')"><circle r="5"/></svg>',
    "<a href=\"javascript:window.__pwned('a')\">a</a>",
    "<iframe src=\"javascript:window.__pwned('iframe')\"></iframe>",
    "<details open ontoggle=\"window.__pwned('details')\">x</details>",
    "[x](data:text/html;base64,PHNjcmlwdD53aW5kb3cuX19wd25lZCgnZGF0YScpPC9zY3JpcHQ+)",
    "[x](vbscript:msgbox(1))",
    "$\\href{javascript:window.__pwned('katex')}{x}$",
    "$\\htmlData{onclick=window.__pwned('katex-data')}{x}$",
    "$$\\url{javascript:window.__pwned('katex-url')}$$",
    "&lt;script&gt;window.__pwned('entities')&lt;/script&gt;",
    "```html\n<script>window.__pwned('fence')</script>\n```",
    "[[ref:pursuit:x\"onmouseover=\"window.__pwned('ref')|T]]",
    "[click](javascript:window.__pwned('ref-scheme-inside')//orrivale-ref:pursuit:p1)",
    "<style>body{background:url(\"javascript:window.__pwned('style')\")}</style>",
  ];

  it("runs no script and leaves no event attribute or script link", async () => {
    await page.addInitScript(() => {
      (window as unknown as { pwned: string[] }).pwned = [];
      (window as unknown as { __pwned: (w: string) => void }).__pwned = (what) =>
        (window as unknown as { pwned: string[] }).pwned.push(what);
    });
    await open(page);
    const items: Item[] = [];
    for (const text of PAYLOADS) {
      items.push({ text, variant: "chat", references: true });
      items.push({ text, variant: "article" });
    }
    await render(items);
    // Give loading images, frames and handlers a chance to fire, then hover and click everything.
    await page.waitForTimeout(300);
    for (const link of await page.locator('[data-testid="items"] a, [data-testid="items"] img').all()) {
      await link.hover().catch(() => {});
    }
    const report = await page.evaluate(() => {
      const root = document.querySelector('[data-testid="items"]')!;
      const bad: string[] = [];
      for (const el of root.querySelectorAll("*")) {
        const tag = el.tagName.toLowerCase();
        if (["script", "iframe", "object", "embed", "style", "details", "foreignobject"].includes(tag))
          bad.push(`element ${tag}`);
        for (const attr of el.attributes) {
          // eslint-disable-next-line no-control-regex -- browsers skip control characters in a scheme
          const value = attr.value.replace(/[\s\0-\x1f]/g, "").toLowerCase();
          if (attr.name.toLowerCase().startsWith("on")) bad.push(`${tag} ${attr.name}`);
          if (
            /^(href|src|xlink:href|action|formaction)$/.test(attr.name) &&
            /^(javascript|vbscript|data):/.test(value)
          ) {
            bad.push(`${tag} ${attr.name}=${attr.value}`);
          }
        }
      }
      return { bad, pwned: (window as unknown as { pwned: string[] }).pwned };
    });
    expect(report).toEqual({ bad: [], pwned: [] });
    // The payloads show as text, so a reader sees what was sent.
    expect(await item(0).innerText()).toContain("<script>");
  });
});
