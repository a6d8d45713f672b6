// The page's side of the bridge in Chromium (the engine of WebView2), with the web view's own
// channel stood in for: what the script posts, and what it makes of the answers and events.
import { test, before, after, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { launchBrowser } from '../page/harness.mjs';

const printer = process.env.QUORVEL_PRINT_BRIDGE_SCRIPT;
const script = (which) => execFileSync(printer, [which], { encoding: 'utf8' });

// A page with a drag region: a marked bar, a marked label in it, and an unmarked button in it.
const html = `<!doctype html><body>
  <div id="bar" data-quorvel-drag-region><span id="label" data-quorvel-drag-region>Quorvel Launcher</span>
  <button id="child">X</button></div></body>`;

// WebView2's `window.chrome.webview`: records what is posted; `__deliver` plays a host message.
function fakeWebView2() {
  const listeners = [];
  window.__posted = [];
  window.chrome = {
    webview: {
      postMessage: (message) => window.__posted.push(message),
      addEventListener: (type, listener) => type === 'message' && listeners.push(listener),
    },
  };
  window.__deliver = (data) => listeners.forEach((listener) => listener({ data }));
}

// WebKitGTK's script message handler: each post returns a promise the test settles.
function fakeWebKit() {
  window.__posted = [];
  window.__answer = [];
  window.webkit = {
    messageHandlers: {
      quorvel: {
        postMessage: (message) => {
          window.__posted.push(message);
          return new Promise((resolve) => window.__answer.push(resolve));
        },
      },
    },
  };
}

let browser;
const contexts = [];
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});
afterEach(async () => {
  while (contexts.length > 0) await contexts.pop().close();
});

async function open(fake, which) {
  const context = await browser.newContext();
  contexts.push(context);
  await context.route('**/*', (route) => route.fulfill({ status: 200, contentType: 'text/html', body: html }));
  await context.addInitScript(fake);
  await context.addInitScript(script(which));
  const page = await context.newPage();
  await page.goto('http://bridge.test/');
  const posted = () => page.evaluate(() => window.__posted.map((text) => JSON.parse(text)));
  return { page, posted };
}

test('WebView2: each call posts a numbered message and settles with the answer of its number', async () => {
  const { page, posted } = await open(fakeWebView2, 'webview2');
  await page.evaluate(() => {
    window.__outcomes = [];
    const record = (promise) =>
      promise.then((value) => window.__outcomes.push(['resolved', value]), (error) => window.__outcomes.push(['rejected', error]));
    record(window.quorvel.invoke('status', { gamekey: 'abc' }));
    record(window.quorvel.invoke('next'));
  });
  assert.deepEqual(await posted(), [
    { kind: 'invoke', name: 'status', args: { gamekey: 'abc' }, id: 1 },
    { kind: 'invoke', name: 'next', args: {}, id: 2 },
  ]);

  // Answers may come in any order; an unknown number, or a second answer, changes nothing.
  const outcomes = await page.evaluate(async () => {
    window.__deliver({ id: 2, error: 'command next failed' });
    window.__deliver({ id: 99, value: 'nobody asked' });
    window.__deliver({ id: 1, value: null });
    window.__deliver({ id: 1, value: 'again' });
    await new Promise((resolve) => setTimeout(resolve, 0));
    return window.__outcomes;
  });
  assert.deepEqual(outcomes, [
    ['rejected', 'command next failed'],
    ['resolved', null],
  ]);
});

test('WebView2: an event reaches every listener of its name, with its payload', async () => {
  const { page } = await open(fakeWebView2, 'webview2');
  const seen = await page.evaluate(async () => {
    const seen = [];
    await window.quorvel.listen('change', (event) => seen.push(['first', event]));
    await window.quorvel.listen('change', (event) => seen.push(['second', event]));
    await window.quorvel.listen('color', (event) => seen.push(['color', event]));
    window.__deliver({ event: 'change', payload: 'Descargando Recursos... 12.50%' });
    window.__deliver('not an object');
    window.__deliver(null);
    return seen;
  });
  assert.deepEqual(seen, [
    ['first', { event: 'change', payload: 'Descargando Recursos... 12.50%' }],
    ['second', { event: 'change', payload: 'Descargando Recursos... 12.50%' }],
  ]);
});

test('WebView2: window requests and the drag region post window messages', async () => {
  const { page, posted } = await open(fakeWebView2, 'webview2');
  await page.evaluate(() => {
    window.quorvel.window.minimize();
    window.quorvel.window.close();
  });
  await page.dispatchEvent('#label', 'mousedown', { button: 0, detail: 1 });
  await page.dispatchEvent('#child', 'mousedown', { button: 0, detail: 1 }); // unmarked: nothing
  await page.dispatchEvent('#bar', 'mousedown', { button: 2, detail: 1 }); // not the primary button: nothing
  await page.dispatchEvent('#bar', 'mousedown', { button: 0, detail: 2 }); // a double click asks to maximize
  assert.deepEqual(await posted(), [
    { kind: 'window', name: 'minimize', args: [], id: 1 },
    { kind: 'window', name: 'close', args: [], id: 2 },
    { kind: 'window', name: 'startDragging', id: 3 },
    { kind: 'window', name: 'toggleMaximize', id: 4 },
  ]);
});

test('WebKitGTK: a call settles with the value or the failure text of its own reply', async () => {
  const { page, posted } = await open(fakeWebKit, 'webkit');
  const outcomes = await page.evaluate(async () => {
    const outcomes = [];
    const record = (promise) =>
      promise.then((value) => outcomes.push(['resolved', value]), (error) => outcomes.push(['rejected', error]));
    const played = record(window.quorvel.invoke('play'));
    const typed = record(window.quorvel.invoke('Status'));
    window.__answer[1](JSON.stringify({ error: 'command Status not found' }));
    window.__answer[0](JSON.stringify({ value: "Comando 'verify' ejecutado con éxito" }));
    await Promise.all([played, typed]);
    return outcomes;
  });
  assert.deepEqual(await posted(), [
    { kind: 'invoke', name: 'play', args: {} },
    { kind: 'invoke', name: 'Status', args: {} },
  ]);
  assert.deepEqual(outcomes, [
    ['rejected', 'command Status not found'],
    ['resolved', "Comando 'verify' ejecutado con éxito"],
  ]);
});
