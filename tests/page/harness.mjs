// Serves the page's three files from loopback and opens them in Debian's Chromium, with a
// recording bridge in place of the native one. Nothing leaves the machine: every request that is
// not for the loopback server is answered or refused inside the browser.
import { createServer } from 'node:http';
import { readFile } from 'node:fs/promises';
import { fileURLToPath } from 'node:url';
import path from 'node:path';
import { chromium } from 'playwright-core';

const pageDir = fileURLToPath(new URL('../../page/', import.meta.url));

// Stands in for the content server in the page; never resolved, only matched by the routes.
export const contentHost = 'content.quorvel.test';

const contentTypes = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
};

export async function servePage() {
  const server = createServer(async (request, response) => {
    const urlPath = new URL(request.url, 'http://loopback').pathname;
    const relative = urlPath === '/' ? 'index.html' : urlPath.slice(1);
    const file = path.join(pageDir, relative);
    const type = contentTypes[path.extname(file)];
    if (!file.startsWith(pageDir) || !type) {
      response.writeHead(404).end();
      return;
    }
    try {
      const text = (await readFile(file, 'utf8')).replaceAll('__QUORVEL_CONTENT_HOST__', contentHost);
      response.writeHead(200, { 'content-type': type }).end(text);
    } catch {
      response.writeHead(404).end();
    }
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return { server, origin: `http://127.0.0.1:${server.address().port}` };
}

export async function launchBrowser() {
  return chromium.launch({
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: [
      '--no-sandbox',
      '--disable-gpu',
      '--disable-background-networking',
      '--disable-component-update',
      '--no-first-run',
      '--disable-sync',
      '--disable-quic',
    ],
  });
}

// Installed before the page's own script; the page sees it as window.quorvel.
function recordingBridge() {
  const calls = [];
  const listeners = new Map();
  const order = [];
  window.__bridge = {
    calls: () => calls.map(({ name, args }) => ({ name, args })),
    order: () => [...order],
    fire(name, event) {
      for (const handler of listeners.get(name) ?? []) handler(event);
    },
    // Settles call `index`, then lets the page's own handlers for the outcome run.
    async settle(index, ok, value) {
      const call = calls[index];
      if (ok) call.resolve(value);
      else call.reject(value);
      await new Promise((resolve) => setTimeout(resolve, 0));
    },
  };
  window.quorvel = {
    invoke(name, args) {
      order.push(`invoke ${name}`);
      return new Promise((resolve, reject) => calls.push({ name, args, resolve, reject }));
    },
    listen(name, handler) {
      order.push(`listen ${name}`);
      listeners.set(name, [...(listeners.get(name) ?? []), handler]);
      return Promise.resolve(() => {});
    },
    window: {
      minimize: () => calls.push({ name: 'window.minimize' }),
      close: () => calls.push({ name: 'window.close' }),
    },
  };
}

// Opens the page and returns handles to what it does: console lines, bridge calls, and the
// media requests it makes to the stand-in content server or to other origins.
export async function openPage(browser, origin, viewport = { width: 1280, height: 720 }) {
  const context = await browser.newContext({ viewport });
  const requests = [];
  await context.route('**/*', (route) => {
    const url = route.request().url();
    if (url.startsWith(`${origin}/`)) return route.continue();
    requests.push(url);
    const { hostname, port } = new URL(url);
    if (hostname === contentHost || (hostname === 'localhost' && port === '1420')) {
      return route.fulfill({ status: 404, body: '' });
    }
    return route.abort();
  });
  await context.addInitScript(recordingBridge);
  const page = await context.newPage();
  const logs = [];
  page.on('console', (message) => logs.push({ type: message.type(), text: message.text() }));
  await page.goto(`${origin}/`);

  const calls = () => page.evaluate(() => window.__bridge.calls());
  const fire = (name, event) => page.evaluate(([n, e]) => window.__bridge.fire(n, e), [name, event]);
  const settle = (index, ok, value) =>
    page.evaluate(([i, o, v]) => window.__bridge.settle(i, o, v), [index, ok, value]);
  const waitForLog = (type, text) =>
    until(() => logs.some((line) => line.type === type && line.text === text), `${type} "${text}"`);
  return { context, page, logs, requests, calls, fire, settle, waitForLog };
}

// Waits for a condition that the page reaches by itself; fails with `what` if it never does.
export async function until(condition, what, limitMs = 10000) {
  const deadline = Date.now() + limitMs;
  while (!(await condition())) {
    if (Date.now() > deadline) throw new Error(`never happened: ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
}

// Computed styles of `selector` once every running transition has reached its end.
export async function settledStyle(page, selector, properties, pseudo = null) {
  return page.evaluate(
    ([s, props, p]) => {
      for (const animation of document.getAnimations()) animation.finish();
      const style = getComputedStyle(document.querySelector(s), p);
      return Object.fromEntries(props.map((name) => [name, style.getPropertyValue(name).trim()]));
    },
    [selector, properties, pseudo],
  );
}
