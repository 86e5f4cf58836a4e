// tolvex.exe serve under Wine (TOLVEX_RUNNER=wine) against a native simulator:
// its worker process, its sockets, a write with the token, the refusals.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import { boardJson, rawRequest, request, startServe, startSim, until } from './harness.mjs';

let sim, serve;

before(async () => {
  sim = await startSim(['--input2', '90', '--ad-millivolts', '1=2500']);
  serve = await startServe({ boards: [{ name: 'win', address: '127.0.0.1', port: sim.port, period_ms: 200 }] }, ['--allow-control']);
});

after(async () => {
  await sim?.stop();
  await serve?.stop();
});

test('the worker polls, the metrics tell it, a write with the token reaches the board', async () => {
  const board = await until(async () => {
    const b = await boardJson(serve.port, 'win');
    return b.ticks >= 2 && b.ad.length ? b : null;
  }, 30000, 'ticks of the Windows worker');
  assert.equal(board.ports['2'].value, 90);
  assert.equal(board.ad[0].volts, 2.5);
  assert.equal(board.worker.running, true);
  const metrics = (await request(serve.port, 'GET', '/metrics')).body;
  assert.match(metrics, /^tolvex_ad_volts\{board="win",channel="1"\} 2\.5$/m);

  const headers = { 'Content-Type': 'application/json', 'X-Tolvex-Token': serve.token };
  assert.equal((await request(serve.port, 'POST', '/api/boards/win/do', { headers: { 'Content-Type': 'application/json' }, body: '{"value":1}' })).status, 403);
  assert.equal((await request(serve.port, 'GET', '/api/boards', { headers: { Host: 'rebound.example' } })).status, 403);
  const done = await request(serve.port, 'POST', '/api/boards/win/do', { headers, body: '{"value":1}' });
  assert.equal(done.status, 200, done.body);
  await until(() => sim.log().includes('received 4 bytes: o01\\r'), 5000, 'o01 at the board');
  assert.equal(sim.log().split('\n').filter((l) => / received 4 bytes: o0/.test(l)).length, 1);

  const events = await rawRequest(serve.port, `GET /events HTTP/1.1\r\nHost: 127.0.0.1:${serve.port}\r\n\r\n`, 3000).catch(() => null);
  assert.equal(events, null, 'the event stream stays open');
});
