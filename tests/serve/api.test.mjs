// The JSON API and what tolvex serve does with bad input: a malformed config,
// bad bodies, unknown boards, requests over the limits, a worker that dies.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import { boardJson, rawRequest, request, runServe, startServe, startSim, tempDir, until } from './harness.mjs';
import fs from 'node:fs';
import path from 'node:path';

let sim, serve;

before(async () => {
  sim = await startSim(['--input2', '7', '--ad-millivolts', '3=1250', '--da-code', '4=0x123']);
  serve = await startServe({
    token: 'a-token-from-the-config-0123',
    boards: [
      { name: 'rig', address: '127.0.0.1', port: sim.port, period_ms: 100, poll: { ad_channels: [3], digital_output: true } },
      // A board where nothing listens: every tick ends in a connect failure.
      { name: 'gone', address: '127.0.0.1', port: 1, period_ms: 200, wait_limit_ms: 200, outputs: { ports: [] } },
    ],
  }, ['--allow-control']);
});

after(async () => {
  await sim?.stop();
  await serve?.stop();
});

test('GET /api/boards and /api/boards/{name}: latest values with their times, the last error with code, name, texts', async () => {
  const rig = await until(async () => {
    const b = await boardJson(serve.port, 'rig');
    return b.ticks >= 2 && b.ad.length ? b : null;
  });
  assert.equal(rig.ports['2'].value, 7);
  assert.equal(rig.ad[0].channel, 3);
  assert.ok(Math.abs(rig.ad[0].volts - 1.25) < 1e-3);
  assert.deepEqual(rig.da.codes, [0, 0, 0, 0x123]);
  assert.equal(rig.digital_output.value, 0);
  assert.ok(Math.abs(rig.ports['2'].t - Date.now()) < 5000, 'values carry their time');
  assert.equal(rig.last_error, null);

  const gone = await until(async () => {
    const b = await boardJson(serve.port, 'gone');
    return b.last_error ? b : null;
  });
  // A refused connection shows as a failed send.
  assert.equal(gone.last_error.export, 'Kv_IO_Get_Di');
  assert.equal(gone.last_error.code, -201);
  assert.equal(gone.last_error.name, 'ERR_SENDERR');
  assert.match(gone.last_error.name, /^ERR_/);
  assert.match(gone.last_error.message_ja, /^：ERR_/);
  assert.ok(gone.last_error.message_en.length > 0);
  assert.equal(gone.calls, gone.ticks + 1, 'En_Open once, then one call a tick: a tick without a board stops after its first call');

  const all = (await request(serve.port, 'GET', '/api/boards')).json();
  assert.equal(all.control, true);
  assert.deepEqual(all.boards.map((b) => b.name), ['rig', 'gone']);
});

test('writes: each refusal gets its status and nothing reaches the board', async () => {
  const token = 'a-token-from-the-config-0123';
  const json = { 'Content-Type': 'application/json', 'X-Tolvex-Token': token };
  const cases = [
    { what: 'no token', path: '/api/boards/rig/do', headers: { 'Content-Type': 'application/json' }, body: '{"value":1}', status: 403 },
    { what: 'a wrong token', path: '/api/boards/rig/do', headers: { ...json, 'X-Tolvex-Token': token + 'x' }, body: '{"value":1}', status: 403 },
    { what: 'the token in the URL', path: `/api/boards/rig/do?token=${token}`, headers: { 'Content-Type': 'application/json' }, body: '{"value":1}', status: 403 },
    { what: 'the token in a cookie', path: '/api/boards/rig/do', headers: { 'Content-Type': 'application/json', Cookie: `token=${token}` }, body: '{"value":1}', status: 403 },
    { what: 'another origin', path: '/api/boards/rig/do', headers: { ...json, Origin: 'http://example.test' }, body: '{"value":1}', status: 403 },
    { what: 'another site', path: '/api/boards/rig/do', headers: { ...json, 'Sec-Fetch-Site': 'cross-site' }, body: '{"value":1}', status: 403 },
    { what: 'an unknown board', path: '/api/boards/nope/do', headers: json, body: '{"value":1}', status: 404 },
    { what: 'not JSON', path: '/api/boards/rig/do', headers: json, body: '{"value":', status: 400 },
    { what: 'a JSON list', path: '/api/boards/rig/do', headers: json, body: '[1]', status: 400 },
    { what: 'a value out of range', path: '/api/boards/rig/do', headers: json, body: '{"value":2}', status: 400 },
    { what: 'a text for a number', path: '/api/boards/rig/port', headers: json, body: '{"port":0,"value":"12"}', status: 400 },
    { what: 'an input port', path: '/api/boards/rig/port', headers: json, body: '{"port":2,"value":12}', status: 400 },
    { what: 'a DA value past 4095', path: '/api/boards/rig/da', headers: json, body: '{"channel":1,"value":4096}', status: 400 },
    { what: 'a port that is not an output of the board', path: '/api/boards/gone/port', headers: json, body: '{"port":0,"value":1}', status: 403 },
    { what: 'another content type', path: '/api/boards/rig/do', headers: { ...json, 'Content-Type': 'text/plain' }, body: '{"value":1}', status: 415 },
    { what: 'GET on a write', method: 'GET', path: '/api/boards/rig/do', headers: json, body: null, status: 405 },
  ];
  const before = sim.log().length;
  for (const c of cases) {
    const response = await request(serve.port, c.method || 'POST', c.path, { headers: c.headers, body: c.body });
    assert.equal(response.status, c.status, `${c.what}: ${response.status} ${response.body}`);
    assert.ok(response.json().error, `${c.what}: an error text`);
  }
  await new Promise((r) => setTimeout(r, 300));
  const writes = sim.log().slice(before).split('\n').filter((l) => / received \d+ bytes: (o0|t0|d0|:OUTPUT B)/.test(l));
  assert.deepEqual(writes, []);

  const ok = await request(serve.port, 'POST', '/api/boards/rig/port', { headers: json, body: '{"port":1,"value":170}' });
  assert.equal(ok.status, 200, ok.body);
  assert.equal(ok.json().ok, true);
  assert.equal(ok.json().export, 'En_SendStr');
  await until(() => sim.log().includes('received 18 bytes: :OUTPUT BYTE1,170\\n'), 2000, 'the port write at the board');
  const failed = await request(serve.port, 'POST', '/api/boards/gone/do', { headers: json, body: '{"value":1}' });
  assert.equal(failed.status, 502, failed.body);
  assert.equal(failed.json().code, -201);
  assert.equal(failed.json().name, 'ERR_SENDERR');
});

test('requests over the limits and malformed requests get their error; the server goes on', async () => {
  const huge = await request(serve.port, 'POST', '/api/boards/rig/do', {
    headers: { 'Content-Type': 'application/json' }, body: '{"value":1,"pad":"' + 'x'.repeat(5000) + '"}',
  });
  assert.equal(huge.status, 413);
  const bigHead = await rawRequest(serve.port, `GET /api/boards HTTP/1.1\r\nHost: 127.0.0.1:${serve.port}\r\nX-Pad: ${'y'.repeat(9000)}\r\n\r\n`);
  assert.equal(bigHead.status, 431);
  const cases = [
    ['garbage', 'HELLO\r\n\r\n', 400],
    ['no Host', 'GET /api/boards HTTP/1.1\r\n\r\n', 403],
    ['two Hosts', `GET /api/boards HTTP/1.1\r\nHost: 127.0.0.1:${serve.port}\r\nHost: 127.0.0.1:${serve.port}\r\n\r\n`, 400],
    ['a chunked body', `POST /api/boards/rig/do HTTP/1.1\r\nHost: 127.0.0.1:${serve.port}\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n`, 501],
    ['HTTP/2 text', 'GET / HTTP/2.0\r\n\r\n', 505],
    ['an absolute target', `GET http://127.0.0.1:${serve.port}/ HTTP/1.1\r\nHost: 127.0.0.1:${serve.port}\r\n\r\n`, 400],
    ['an unknown path', `GET /etc/passwd HTTP/1.1\r\nHost: 127.0.0.1:${serve.port}\r\n\r\n`, 404],
    ['an unknown board', `GET /api/boards/nope HTTP/1.1\r\nHost: 127.0.0.1:${serve.port}\r\n\r\n`, 404],
  ];
  for (const [what, bytes, status] of cases) {
    const response = await rawRequest(serve.port, bytes);
    assert.equal(response.status, status, `${what}: ${response.status} ${response.body}`);
  }
  // Two requests on one connection, the second right behind the first.
  const both = await rawRequest(serve.port,
    `GET /api/boards/rig HTTP/1.1\r\nHost: 127.0.0.1:${serve.port}\r\n\r\nGET /nothing HTTP/1.1\r\nHost: localhost:${serve.port}\r\nConnection: close\r\n\r\n`);
  assert.equal(both.status, 200);
  const metrics = await request(serve.port, 'GET', '/metrics');
  assert.equal(metrics.status, 200);
  assert.match(metrics.headers['content-type'], /^text\/plain; version=0\.0\.4/);
});

test('GET /metrics: every family the bench documents, with its labels', async () => {
  const text = (await request(serve.port, 'GET', '/metrics')).body;
  assert.equal(Number(text.match(/^tolvex_ad_volts\{board="rig",channel="3"\} (\S+)$/m)[1]), 1.25);
  assert.match(text, /^tolvex_digital_input\{board="rig"\} 0$/m);
  assert.match(text, /^tolvex_port\{board="rig",port="2"\} 7$/m);
  assert.match(text, /^tolvex_calls_total\{board="rig",export="Tvx_AdReadAll"\} \d+$/m);
  assert.match(text, /^tolvex_call_errors_total\{board="gone",code="-201",name="ERR_SENDERR"\} \d+$/m);
  assert.match(text, /^tolvex_call_duration_seconds_bucket\{board="rig",export="Kv_IO_Get_Di",le="\+Inf"\} \d+$/m);
  assert.match(text, /^tolvex_call_duration_seconds_count\{board="rig",export="Kv_IO_Get_Di"\} \d+$/m);
  assert.match(text, /^tolvex_poll_late_total\{board="gone"\} \d+$/m);
  assert.match(text, /^# TYPE tolvex_call_duration_seconds histogram$/m);
  // Buckets grow to the count.
  const buckets = [...text.matchAll(/^tolvex_call_duration_seconds_bucket\{board="rig",export="Kv_IO_Get_Di",le="[^"]+"\} (\d+)$/gm)].map((m) => Number(m[1]));
  assert.equal(buckets.length, 13);
  for (let i = 1; i < buckets.length; i++) assert.ok(buckets[i] >= buckets[i - 1]);
});

test('a worker that dies is started again', async () => {
  const before = await boardJson(serve.port, 'rig');
  // The workers are children of the server's threads.
  const tasks = fs.readdirSync(`/proc/${serve.child.pid}/task`);
  const children = tasks.flatMap((t) => fs.readFileSync(`/proc/${serve.child.pid}/task/${t}/children`, 'utf8').trim().split(/\s+/));
  const workers = children.filter(Boolean).map(Number).filter((pid) => fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8').includes('--worker'));
  assert.equal(workers.length, 2);
  process.kill(workers[0], 'SIGKILL');
  await until(async () => {
    const all = (await request(serve.port, 'GET', '/api/boards')).json().boards;
    return all.some((b) => b.worker.starts === 2 && b.worker.running);
  }, 5000, 'a second start of a worker');
  const later = await until(async () => {
    const b = await boardJson(serve.port, 'rig');
    return b.ticks > before.ticks + 2 ? b : null;
  }, 5000, 'ticks after the restart');
  assert.ok(later.worker.running);
});

test('a malformed config: a message that names the place, exit status 2', async () => {
  const dir = tempDir('tolvex-serve-config-');
  const cases = [
    ['{\n  "boards": [\n    {"name": "a",, "address": "127.0.0.1"}\n  ]\n}', /config\.json:3:18: not valid JSON: syntax error while parsing object key - unexpected ','/],
    ['{"boards": [{"name": "a", "address": "127.0.0.1", "period_ms": 50}]}', /boards\[0\]\.period_ms: must be 100 to 3600000 \(is 50\)/],
    ['{"boards": [{"name": "a", "address": "127.0.0.1", "poll": {"ad_channels": [1, 9]}}]}', /boards\[0\]\.poll\.ad_channels\[1\]: must be 1 to 8 \(is 9\)/],
    ['{"boards": [{"name": "a", "address": "127.0.0.1", "perod_ms": 500}]}', /boards\[0\]\.perod_ms: unknown key/],
    ['{"boards": [{"name": "a", "address": "1.2.3.4"}, {"name": "a", "address": "1.2.3.5"}]}', /boards\[1\]\.name: "a" is taken/],
    ['{"boards": [{"name": "a b", "address": "1.2.3.4"}]}', /boards\[0\]\.name: may hold only/],
    ['{"boards": [{"address": "1.2.3.4"}]}', /boards\[0\]: needs a "name"/],
    ['{"boards": []}', /boards: must be a list of at least one board/],
    ['{"token": "short", "boards": [{"name": "a", "address": "1.2.3.4"}]}', /token: must hold at least 16/],
    ['[]', /the top level: must be an object/],
  ];
  for (const [text, message] of cases) {
    const file = path.join(dir, 'config.json');
    fs.writeFileSync(file, text);
    const result = await runServe(['--config', file, '--listen', '127.0.0.1:0']);
    assert.equal(result.status, 2, `${text}: status ${result.status}`);
    assert.match(result.stderr, message);
  }
  const japanese = await runServe(['--config', path.join(dir, 'config.json')], 10000, 'ja');
  assert.equal(japanese.status, 2);
  assert.match(japanese.stderr, /^tolvex serve: 設定ファイルを使えません: .*the top level: must be an object/);
  const missing = await runServe(['--config', path.join(dir, 'none.json')]);
  assert.equal(missing.status, 2);
  assert.match(missing.stderr, /none\.json: cannot be read/);
  // Control on another address than loopback needs a token of the config.
  fs.writeFileSync(path.join(dir, 'ok.json'), '{"boards": [{"name": "a", "address": "127.0.0.1"}]}');
  const open = await runServe(['--config', path.join(dir, 'ok.json'), '--listen', '0.0.0.0:0', '--allow-control']);
  assert.equal(open.status, 2);
  assert.match(open.stderr, /needs a "token" in the config/);
});
