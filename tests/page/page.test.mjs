import { test, before, after, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { contentHost, launchBrowser, openPage, servePage, settledStyle, until } from './harness.mjs';

let browser;
let served;
const opened = [];

before(async () => {
  served = await servePage();
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  served?.server.close();
});

afterEach(async () => {
  while (opened.length > 0) await opened.pop().close();
});

async function open(viewport) {
  const handles = await openPage(browser, served.origin, viewport);
  opened.push(handles.context);
  return handles;
}

// The play button's text, disabled attribute and hover switch.
const playState = (page) =>
  page.evaluate(() => {
    const button = document.getElementById('jugar');
    return { text: button.textContent, disabled: button.hasAttribute('disabled'), off: button.classList.contains('boton-desactivado') };
  });

test('the head holds its six elements in order and the body its elements, texts and marks', async () => {
  const { page } = await open();
  const head = await page.evaluate(() =>
    [...document.head.children].map((e) => [e.tagName, ...e.getAttributeNames().map((n) => `${n}=${e.getAttribute(n)}`), e.textContent]),
  );
  assert.deepEqual(head.map((entry) => entry[0]), ['META', 'META', 'LINK', 'TITLE', 'SCRIPT', 'LINK']);
  assert.deepEqual(head[0].slice(1), ['charset=UTF-8', '']);
  assert.deepEqual(head[1].slice(1), [
    'http-equiv=Content-Security-Policy',
    `content=media-src https://${contentHost} http://localhost:1420;`,
    '',
  ]);
  assert.match(head[2].join(' '), /rel=stylesheet href=https:\/\/\S+\/font-awesome\/6\.0\.0-beta3\/css\/all\.min\.css/);
  assert.equal(head[3][1], 'Quorvel Launcher');
  assert.deepEqual(head[4].slice(1), ['type=module', 'crossorigin=', 'src=/assets/index-5N0GgQ6u.js', '']);
  assert.deepEqual(head[5].slice(1), ['rel=stylesheet', 'crossorigin=', 'href=/assets/index-hf6TkAKs.css', '']);

  const body = await page.evaluate(() => [...document.body.children].map((e) => e.id || e.className || e.tagName));
  assert.deepEqual(body, ['titlebar', 'DIV', 'past', 'next', 'background-clip', 'password', 'content']);

  // selector, text, attributes that must be present with these values
  const elements = [
    ['#titlebar.cont', null, { 'data-quorvel-drag-region': '' }],
    ['#titlebar > .title', 'Quorvel Launcher', { 'data-quorvel-drag-region': '' }],
    ['#titlebar > .button-container > #minimize', '—', {}],
    ['#titlebar > .button-container > #close', 'X', {}],
    ['body > div > h1#h1', '', {}],
    ['body > div > h4#h4', '', {}],
    ['#past.left', '🢀', {}],
    ['#next.right', '🢂', {}],
    ['video.background-clip', null, { autoplay: '', loop: '', muted: '', 'plays-inline': '' }],
    ['video > source#video', '', { type: 'video/mp4', src: `https://${contentHost}/backgrounds/bypass.mp4` }],
    ['.password > input#pass.input-field', '', {
      type: 'password', name: 'name', required: '', minlength: '4', maxlength: '20', size: '15', placeholder: '**********',
    }],
    ['.password > #add.add', '+', {}],
    ['.password > #delinstance.delete > svg', '', { width: '13', height: '13', viewBox: '0 0 26 26' }],
    ['.content > .social > a', null, { href: `https://${contentHost}/QuorvelLauncher`, target: '_blank' }],
    ['.social > a > button.social-btn.twitter', '¿Quieres un launcher?', {}],
    ['.content > button#jugar.button.a', 'Jugar', {}],
  ];
  for (const [selector, text, attributes] of elements) {
    const found = await page.evaluate(([s, names]) => {
      const e = document.querySelector(s);
      return e && { text: e.textContent.trim(), attributes: Object.fromEntries(names.map((n) => [n, e.getAttribute(n)])) };
    }, [selector, Object.keys(attributes)]);
    assert.ok(found, `${selector} exists`);
    if (text !== null) assert.equal(found.text, text, `${selector} text`);
    assert.deepEqual(found.attributes, attributes, `${selector} attributes`);
  }
  // Only the bar and its label start a drag; the page is no form, so nothing enforces the field.
  assert.equal(await page.locator('[data-quorvel-drag-region]').count(), 2);
  assert.equal(await page.locator('form').count(), 0);
  assert.ok(await page.evaluate(() => document.querySelectorAll('#delinstance svg path').length > 0));
});

test('the five listeners are registered, then getpass is invoked once without arguments', async () => {
  const { page, calls } = await open();
  assert.deepEqual(await page.evaluate(() => window.__bridge.order()), [
    'listen change', 'listen disable', 'listen enable', 'listen background', 'listen color', 'invoke getpass',
  ]);
  const [getpass, ...others] = await calls();
  assert.equal(getpass.name, 'getpass');
  assert.deepEqual(getpass.args ?? {}, {});
  assert.deepEqual(others, []);
});

test('the arrows, delete, minimize and close buttons call their operations; rejections are logged', async () => {
  const { page, calls, settle, waitForLog } = await open();
  const buttons = [
    ['#next', 'next', 'Error al invocar la función next:'],
    ['#past', 'past', 'Error al invocar la función past:'],
    ['#delinstance', 'delete', 'Error al invocar la función delete:'],
  ];
  for (const [selector, command, prefix] of buttons) {
    await page.click(selector);
    const all = await calls();
    assert.equal(all.at(-1).name, command);
    assert.deepEqual(all.at(-1).args ?? {}, {});
    await settle(all.length - 1, false, `${command} falló`);
    await waitForLog('error', `${prefix} ${command} falló`);
    assert.ok(await page.locator(selector).evaluate((e) => e.classList.contains('boton-desactivado')));
    assert.ok(await page.locator(selector).isEnabled());
  }
  await page.click('#minimize');
  await page.click('#close');
  assert.deepEqual((await calls()).slice(-2).map((c) => c.name), ['window.minimize', 'window.close']);
});

test('add sends the field as it is, empties it on success and keeps it on rejection', async () => {
  const { page, logs, calls, settle, waitForLog } = await open();
  for (const [value, ok] of [['clave-uno', true], ['', true], ['abc', true], ['clave-dos', false]]) {
    await page.fill('#pass', value);
    await page.click('#add');
    const all = await calls();
    assert.deepEqual(all.at(-1), { name: 'status', args: { gamekey: value } });
    assert.ok(logs.some((l) => l.type === 'log' && l.text === `Valor de entrada: ${value}`));
    await settle(all.length - 1, ok, ok ? null : 'clave rechazada');
    if (ok) {
      await waitForLog('log', `Respuesta de la función status: null Valor de entrada: ${value}`);
      assert.equal(await page.inputValue('#pass'), '');
    } else {
      await waitForLog('error', 'Error al invocar la función status: clave rechazada');
      assert.equal(await page.inputValue('#pass'), value);
    }
  }
});

test('the key field takes at most 20 characters and Enter sends nothing', async () => {
  const { page, calls } = await open();
  await page.click('#pass');
  await page.keyboard.type('abcdefghijklmnopqrstuvwxyz');
  assert.equal(await page.inputValue('#pass'), 'abcdefghijklmnopqrst');
  const url = page.url();
  await page.keyboard.press('Enter');
  assert.deepEqual((await calls()).map((c) => c.name), ['getpass']);
  assert.equal(page.url(), url);
  assert.equal(await page.inputValue('#pass'), 'abcdefghijklmnopqrst');
});

test('the play button disables itself, is restored by a rejection and left to events after success', async () => {
  const { page, calls, settle, fire, waitForLog } = await open();
  await page.click('#jugar');
  assert.deepEqual(await playState(page), { text: 'Jugando', disabled: true, off: true });
  assert.deepEqual((await calls()).map((c) => c.name), ['getpass', 'play']);

  // A real click on the disabled button does nothing.
  const box = await page.locator('#jugar').boundingBox();
  await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
  assert.deepEqual((await calls()).map((c) => c.name), ['getpass', 'play']);

  await settle(1, false, 'sin conexión');
  await waitForLog('error', 'Error al invocar la función play: sin conexión');
  assert.deepEqual(await playState(page), { text: 'Jugar', disabled: false, off: false });

  await page.click('#jugar');
  await fire('change', { event: 'change', payload: 'Descargando Recursos... 42.00%' });
  await settle(2, true, "Comando 'verify' ejecutado con éxito");
  assert.deepEqual(await playState(page), { text: 'Descargando Recursos... 42.00%', disabled: true, off: true });
  await fire('enable', { event: 'enable', payload: 'aa' });
  assert.deepEqual(await playState(page), { text: 'Descargando Recursos... 42.00%', disabled: false, off: false });
});

test('events act only on a non-empty text payload', async () => {
  const { page, logs, fire } = await open();
  const state = async () => ({
    ...(await playState(page)),
    ...(await page.evaluate(() => ({
      main: document.documentElement.style.getPropertyValue('--main'),
      source: document.querySelector('video source').getAttribute('src'),
    }))),
  });
  const initial = await state();
  const ignored = [{ payload: '' }, {}, { payload: 5 }, { payload: null }];
  for (const name of ['change', 'disable', 'enable', 'background', 'color']) {
    for (const event of ignored) await fire(name, { event: name, ...event });
    assert.deepEqual(await state(), initial, `${name} ignored`);
  }
  // background logs the event object first, whatever its payload.
  assert.equal(logs.filter((l) => l.text.startsWith('Background')).length, ignored.length);
  assert.equal(logs.filter((l) => l.text === 'Texto cambiado').length, 0);

  await fire('disable', { event: 'disable', payload: 'aa' });
  assert.deepEqual(await playState(page), { text: 'Jugar', disabled: true, off: true });
  for (const event of ignored) await fire('enable', { event: 'enable', ...event });
  assert.deepEqual(await playState(page), { text: 'Jugar', disabled: true, off: true });
  await fire('change', { event: 'change', payload: 'Sin Modpack' });
  assert.deepEqual(await playState(page), { text: 'Sin Modpack', disabled: true, off: true });
  assert.equal(logs.filter((l) => l.text === 'Texto cambiado').length, 1);
  await fire('color', { event: 'color', payload: '#123456' });
  assert.equal(await page.evaluate(() => document.documentElement.style.getPropertyValue('--main')), '#123456');
});

test('a background address plays from the content server or the development server, not elsewhere', async () => {
  const { page, logs, requests, fire } = await open();
  await until(() => requests.includes(`https://${contentHost}/backgrounds/bypass.mp4`), 'the default video is requested');
  const addresses = [
    [`https://${contentHost}/backgrounds/otro.mp4`, true],
    ['http://localhost:1420/backgrounds/local.mp4', true],
    ['https://elsewhere.example/fondo.mp4', false],
  ];
  for (const [address, allowed] of addresses) {
    await fire('background', { event: 'background', payload: address });
    assert.ok(logs.some((l) => l.type === 'log' && l.text === `Background ${address}`));
    assert.equal(await page.getAttribute('video source', 'src'), address);
    if (allowed) {
      await until(() => requests.includes(address), `${address} is requested`);
    } else {
      await until(() => logs.some((l) => l.type === 'error' && l.text.includes(address) && l.text.includes('Content Security Policy')), `${address} is refused`);
      assert.ok(!requests.includes(address));
    }
  }
});

test('the accent colour themes borders, texts and fills; the title and link button keep theirs', async () => {
  const { page, fire } = await open();
  const white = 'rgb(255, 255, 255)';
  const accent = 'rgb(255, 136, 0)';
  assert.equal(await page.evaluate(() => getComputedStyle(document.documentElement).getPropertyValue('--main').trim()), 'white');
  assert.deepEqual(await settledStyle(page, '#jugar', ['color', 'border-top-color']), { color: white, 'border-top-color': white });

  await fire('color', { event: 'color', payload: '#ff8800' });
  // selector, properties expected to follow the accent colour
  const themed = [
    ['#jugar', ['color', 'border-top-color']],
    ['#next', ['color', 'border-top-color']],
    ['#past', ['color', 'border-top-color']],
    ['.password', ['border-top-color']],
    ['#pass', ['color']],
    ['#delinstance', ['border-top-color', 'fill']],
    ['#minimize', ['color']],
  ];
  for (const [selector, properties] of themed) {
    const style = await settledStyle(page, selector, properties);
    assert.deepEqual(style, Object.fromEntries(properties.map((p) => [p, accent])), selector);
  }
  assert.deepEqual(await settledStyle(page, '#pass', ['color'], '::placeholder'), { color: accent });
  assert.deepEqual(await settledStyle(page, '.title', ['color']), { color: white });
  assert.deepEqual(await settledStyle(page, '#h1', ['color']), { color: white });
  assert.deepEqual(await settledStyle(page, '.twitter', ['color', 'border-top-color']), {
    color: 'rgb(0, 218, 255)', 'border-top-color': 'rgb(29, 161, 242)',
  });
  assert.deepEqual(await settledStyle(page, '.title', ['user-select']), { 'user-select': 'none' });

  // The hover highlight fills the play button with the accent only while it is enabled.
  await page.hover('#jugar');
  assert.deepEqual(await settledStyle(page, '#jugar', ['background-color', 'color']), {
    'background-color': accent, color: 'rgb(0, 0, 0)',
  });
  await fire('disable', { event: 'disable', payload: 'aa' });
  assert.deepEqual(await settledStyle(page, '#jugar', ['background-color', 'color']), {
    'background-color': 'rgba(0, 0, 0, 0.45)', color: accent,
  });
});

test('the background video fills the height at 16/9 and the width when the window is wider', async () => {
  for (const [viewport, side, expected] of [
    [{ width: 1280, height: 720 }, 'height', 720],
    [{ width: 1600, height: 720 }, 'width', 1600],
  ]) {
    const { page } = await open(viewport);
    const box = await page.locator('video').boundingBox();
    assert.equal(box[side], expected, `${viewport.width}x${viewport.height}`);
  }
});

test('right-clicking anywhere opens no context menu', async () => {
  const { page } = await open();
  await page.evaluate(() => {
    window.__menus = [];
    window.addEventListener('contextmenu', (e) => window.__menus.push(e.defaultPrevented));
  });
  for (const selector of ['.title', '#jugar', '#pass', 'video']) await page.click(selector, { button: 'right', force: true });
  assert.deepEqual(await page.evaluate(() => window.__menus), [true, true, true, true]);
});

test('missing elements are reported instead of acted on', async () => {
  const { page, calls, fire, waitForLog, logs } = await open();
  await page.evaluate(() => {
    document.getElementById('pass').remove();
    document.getElementById('jugar').remove();
  });
  await page.click('#add');
  await waitForLog('error', 'Elemento inputField no encontrado.');
  assert.deepEqual((await calls()).map((c) => c.name), ['getpass']);
  for (const name of ['change', 'disable', 'enable']) await fire(name, { event: name, payload: 'aa' });
  assert.equal(logs.filter((l) => l.type === 'error' && l.text === 'Elemento "jugar" no encontrado.').length, 3);
});
