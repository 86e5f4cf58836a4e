// The page in headless Chromium against tolvex serve and two simulators.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { chromium } from 'playwright-core';

import { chromiumPath, receivedLines, request, startServe, startSim } from './harness.mjs';

const PERIOD_MS = 250;
let simA, simB, serve, browser;

before(async () => {
  simA = await startSim(['--input2', '90', '--ad-millivolts', '1=1000', '--ad-millivolts', '2=-2000']);
  simB = await startSim(['--input3', '165', '--ad-millivolts', '1=500']);
  serve = await startServe({
    boards: [
      { name: 'press-a', address: '127.0.0.1', port: simA.port, period_ms: PERIOD_MS, poll: { ad_channels: [1, 2] } },
      { name: 'oven-b', address: '127.0.0.1', port: simB.port, period_ms: PERIOD_MS, poll: { ad_channels: [1] } },
    ],
  }, ['--allow-control']);
  const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync'];
  browser = await chromium.launch({ executablePath: chromiumPath(), args });
});

after(async () => {
  await browser?.close();
  await simA?.stop();
  await simB?.stop();
  await serve?.stop();
});

async function openPage(locale) {
  const context = await browser.newContext({ locale, viewport: { width: 1000, height: 900 } });
  const page = await context.newPage();
  await page.goto(serve.url + '/');
  await page.waitForSelector('.card[data-board="press-a"]');
  await page.waitForSelector('.card[data-board="oven-b"]');
  return { context, page };
}

// The last point of a board's chart for the n-th polled channel.
function lastPoint(page, board, series) {
  return page.evaluate(([b, s]) => {
    const entry = window.tolvexBench.boards[b];
    const column = entry && entry.plot ? entry.plot.data[s] : null;
    return column && column.length ? column[column.length - 1] : null;
  }, [board, series]);
}

test('both cards, live values, a changed AD value on the chart within two periods, an input bit lit', async () => {
  const { context, page } = await openPage('en-US');
  try {
    assert.equal(await page.textContent('h1'), 'Tolvex bench');
    await page.waitForFunction(() => document.querySelector('#connection').dataset.state === 'live');
    // Port 2 of board A reads 90 (0x5A): bits 1, 3, 4, 6 lit.
    await page.waitForSelector('.card[data-board="press-a"] [data-role="port-2"] .bit[data-bit="1"].on');
    const lit = await page.$$eval('.card[data-board="press-a"] [data-role="port-2"] .bit.on', (bits) => bits.map((b) => b.dataset.bit));
    assert.deepEqual(lit.sort(), ['1', '3', '4', '6']);
    assert.match(await page.textContent('.card[data-board="oven-b"] [data-role="port-3-value"]'), /^165 \(0xA5\)/);
    await page.waitForFunction(() => {
      const p = window.tolvexBench.boards['press-a'].plot.data;
      return p[1].length > 0 && Math.abs(p[1][p[1].length - 1] - 1.0) < 1e-3 && Math.abs(p[2][p[2].length - 1] + 2.0) < 1e-3;
    });

    // The simulator's channel 1 changes; the chart has it within two periods.
    await simA.control('--ad-millivolts 1=3300');
    const changed = Date.now();
    await page.waitForFunction(() => {
      const p = window.tolvexBench.boards['press-a'].plot.data[1];
      return Math.abs(p[p.length - 1] - 3.3) < 1e-3;
    }, null, { polling: 10, timeout: 5000 });
    const took = Date.now() - changed;
    assert.ok(took <= 2 * PERIOD_MS, `the new AD value took ${took} ms to reach the chart (period ${PERIOD_MS} ms)`);
    assert.ok(Math.abs((await lastPoint(page, 'oven-b', 1)) - 0.5) < 1e-3, 'board B keeps its own value');

    // A digital input bit lights.
    assert.equal(await page.$('.card[data-board="press-a"] [data-role="di"] .bit[data-bit="3"].on'), null);
    await simA.control('--digital-inputs 0x08');
    await page.waitForSelector('.card[data-board="press-a"] [data-role="di"] .bit[data-bit="3"].on', { timeout: 2000 });
    assert.equal(await page.$$eval('.card[data-board="press-a"] [data-role="di"] .bit.on', (b) => b.length), 1);

    if (process.env.SERVE_SCREENSHOT) await page.screenshot({ path: process.env.SERVE_SCREENSHOT, fullPage: true });
  } finally {
    await context.close();
  }
});

test('with the token a click on an output reaches the board; without it 403 and nothing is sent', async () => {
  const { context, page } = await openPage('en-US');
  try {
    // Wrong token: refused by the server, nothing reaches board B.
    await page.fill('#token', 'not-the-token-at-all');
    const refused = page.waitForResponse((r) => r.url().endsWith('/api/boards/oven-b/do'));
    await page.click('.card[data-board="oven-b"] [data-role="do-1"]');
    assert.equal((await refused).status(), 403);
    await page.waitForSelector('.card[data-board="oven-b"] [data-role="message"][data-ok="false"]');
    const portRefused = page.waitForResponse((r) => r.url().endsWith('/api/boards/oven-b/port'));
    await page.click('.card[data-board="oven-b"] [data-role="out-port-0"] .bit[data-bit="2"]');
    assert.equal((await portRefused).status(), 403);
    await page.waitForFunction(() => !document.querySelector('.card[data-board="oven-b"] [data-role="out-port-0"] .bit.on'), null, { timeout: 2000 });

    // The right token: the bytes reach board A.
    await page.fill('#token', serve.token);
    const done = page.waitForResponse((r) => r.url().endsWith('/api/boards/press-a/do'));
    await page.click('.card[data-board="press-a"] [data-role="do-1"]');
    assert.equal((await done).status(), 200);
    const portDone = page.waitForResponse((r) => r.url().endsWith('/api/boards/press-a/port'));
    await page.click('.card[data-board="press-a"] [data-role="out-port-1"] .bit[data-bit="7"]');
    assert.equal((await portDone).status(), 200);
    await page.fill('.card[data-board="press-a"] [data-role="da-2"]', '-1');
    const daDone = page.waitForResponse((r) => r.url().endsWith('/api/boards/press-a/da'));
    await page.click('.card[data-board="press-a"] [data-role="da-set-2"]');
    assert.equal((await daDone).status(), 200);

    const a = receivedLines(simA.log());
    assert.ok(a.includes('o01\\r'), 'board A received o01 CR');
    assert.ok(a.includes(':OUTPUT BYTE1,128\\n'), 'board A received :OUTPUT BYTE1,128 LF');
    assert.ok(a.includes('t010FFF\\r'), 'board A received t010FFF CR (channel 2, code of -1)');
    const b = receivedLines(simB.log());
    assert.deepEqual(b.filter((l) => /^(o0|t|d[0-9A-F]|:OUT)/.test(l) && !/^:OUTPUT\?/.test(l)), [],
      'board B received no write');
  } finally {
    await context.close();
  }
});

test('a page of another origin cannot write; a foreign Host is refused', async () => {
  const context = await browser.newContext();
  const page = await context.newPage();
  try {
    await context.route('http://bench-attacker.test/**', (route) => route.fulfill({ contentType: 'text/html', body: '<html><body>x</body></html>' }));
    await page.goto('http://bench-attacker.test/');
    const before = receivedLines(simA.log()).length;
    const outcome = await page.evaluate(async ([url, token]) => {
      const results = [];
      try {
        const r = await fetch(url + '/api/boards/press-a/do', {
          method: 'POST', headers: { 'Content-Type': 'application/json', 'X-Tolvex-Token': token }, body: '{"value":0}',
        });
        results.push(r.status);
      } catch (e) { results.push('blocked'); }
      try {
        await fetch(url + '/api/boards/press-a/do', { method: 'POST', mode: 'no-cors', body: '{"value":0}' });
        results.push('sent');
      } catch (e) { results.push('blocked'); }
      return results;
    }, [serve.url, serve.token]);
    assert.equal(outcome[0], 'blocked', 'a write with the token from another origin must not go through');
    await new Promise((r) => setTimeout(r, 3 * PERIOD_MS));
    const sent = receivedLines(simA.log()).slice(before).filter((l) => l.startsWith('o0'));
    assert.deepEqual(sent, [], 'board A received no write from the other origin');
  } finally {
    await context.close();
  }
  // What the browser did not send: the server refuses it too.
  const origin = await request(serve.port, 'POST', '/api/boards/press-a/do', {
    headers: { Origin: 'http://bench-attacker.test', 'Content-Type': 'application/json', 'X-Tolvex-Token': serve.token },
    body: '{"value":0}',
  });
  assert.equal(origin.status, 403);
  const host = await request(serve.port, 'GET', '/api/boards', { headers: { Host: `bench-attacker.test:${serve.port}` } });
  assert.equal(host.status, 403);
  assert.match(host.body, /Host/);
});

test('texts in Japanese for a Japanese browser', async () => {
  const { context, page } = await openPage('ja-JP');
  try {
    assert.equal(await page.textContent('h1'), 'Tolvex ベンチ');
    await page.waitForFunction(() => document.querySelector('#connection').textContent === 'ライブ');
    assert.match(await page.textContent('.card[data-board="press-a"]'), /デジタル入力/);
  } finally {
    await context.close();
  }
});
