// Load: 50 simulated boards polled at 10 Hz, one of them stalled, with a
// client on /events that never reads. Checks, after a warm-up: resident
// memory flat within 5 %, every tick done or counted late, the page and
// /metrics within 100 ms throughout, the 49 healthy boards at their rate.
// SERVE_SOAK_SECONDS (default 30) and SERVE_SOAK_WARMUP (default a third of
// it, at most 60) set the length; SERVE_SOAK_REPORT names a JSON file for
// the numbers.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import net from 'node:net';
import { after, test } from 'node:test';

import { request, startServe, startSim } from './harness.mjs';

const BOARDS = Number(process.env.SERVE_SOAK_BOARDS || 50);
const PERIOD_MS = 100;
const SECONDS = Number(process.env.SERVE_SOAK_SECONDS || 30);
const WARMUP = Number(process.env.SERVE_SOAK_WARMUP || Math.min(60, Math.round(SECONDS / 3)));
const STALLED = 'board-00';  // its simulator accepts, reads and never answers

const sims = [];
let serve;

after(async () => {
  await Promise.all(sims.map((s) => s.stop()));
  await serve?.stop();
});

function rssKb(pid) {
  try {
    const m = fs.readFileSync(`/proc/${pid}/status`, 'utf8').match(/^VmRSS:\s+(\d+) kB/m);
    return m ? Number(m[1]) : 0;
  } catch {
    return 0;
  }
}

function workerPids(pid) {
  const pids = [];
  for (const task of fs.readdirSync(`/proc/${pid}/task`)) {
    try {
      pids.push(...fs.readFileSync(`/proc/${pid}/task/${task}/children`, 'utf8').trim().split(/\s+/).filter(Boolean).map(Number));
    } catch { /* the thread ended */ }
  }
  return pids;
}

async function timed(port, target) {
  const start = process.hrtime.bigint();
  const response = await request(port, 'GET', target);
  const ms = Number(process.hrtime.bigint() - start) / 1e6;
  assert.equal(response.status, 200, `${target}: ${response.status}`);
  return ms;
}

async function counts(port) {
  const boards = (await request(port, 'GET', '/api/boards')).json().boards;
  return { at: Date.now(), boards: Object.fromEntries(boards.map((b) => [b.name, { ticks: b.ticks, late: b.late_ticks, errors: b.errors }])) };
}

test(`${BOARDS} boards at ${1000 / PERIOD_MS} Hz for ${SECONDS} s, one stalled`, { timeout: (SECONDS + 120) * 1000 }, async () => {
  const started = await Promise.all(Array.from({ length: BOARDS }, (_, i) =>
    startSim(i === 0 ? ['--board-fault', 'silent'] : ['--ad-millivolts', `1=${i * 10}`], { quiet: true })));
  sims.push(...started);
  serve = await startServe({
    boards: sims.map((s, i) => ({
      name: `board-${String(i).padStart(2, '0')}`, address: '127.0.0.1', port: s.port, period_ms: PERIOD_MS, wait_limit_ms: 250,
    })),
  });

  // A client that asks for the events and never reads them.
  const stuck = net.connect(serve.port, '127.0.0.1');
  const opened = Date.now();
  stuck.on('connect', () => {
    stuck.write(`GET /events HTTP/1.1\r\nHost: 127.0.0.1:${serve.port}\r\n\r\n`);
    stuck.pause();
  });
  stuck.on('error', () => {});

  const samples = [];
  let worstPage = 0, worstMetrics = 0;
  let first = null;
  const end = Date.now() + SECONDS * 1000;
  while (Date.now() < end) {
    const tick = Date.now();
    // Memory first, a second after the last requests of this loop: what the
    // server keeps, not the buffer of a response on its way out.
    const serverKb = rssKb(serve.child.pid);
    const workersKb = workerPids(serve.child.pid).reduce((a, p) => a + rssKb(p), 0);
    const page = await timed(serve.port, '/');
    const metrics = await timed(serve.port, '/metrics');
    const elapsed = (Date.now() - opened) / 1000;
    const sample = { t: elapsed, page, metrics, serverKb, workersKb };
    samples.push(sample);
    if (elapsed >= WARMUP) {
      worstPage = Math.max(worstPage, page);
      worstMetrics = Math.max(worstMetrics, metrics);
      if (!first) first = await counts(serve.port);
    } else {
      // Before the warm-up ends only the answers count, not their time.
    }
    await new Promise((r) => setTimeout(r, Math.max(0, 1000 - (Date.now() - tick))));
  }
  const last = await counts(serve.port);
  // The stuck client reads at last: the server has long closed its stream
  // (its end arrives at once, behind what the kernel had buffered).
  let stuckBytes = 0;
  stuck.on('data', (d) => { stuckBytes += d.length; });
  const stuckEnded = new Promise((resolve) => { stuck.on('end', () => resolve(true)); stuck.on('close', () => resolve(true)); });
  stuck.resume();
  const stuckDropped = await Promise.race([stuckEnded, new Promise((r) => setTimeout(() => r(false), 3000))]);
  stuck.destroy();
  const seconds = (last.at - first.at) / 1000;
  const expected = seconds * 1000 / PERIOD_MS;
  const steady = samples.filter((s) => s.t >= WARMUP);
  const spread = (key) => {
    const values = steady.map((s) => s[key]);
    return { min: Math.min(...values), max: Math.max(...values), growth: Math.max(...values) / Math.min(...values) - 1 };
  };
  const server = spread('serverKb');
  const workers = spread('workersKb');
  const rates = Object.entries(last.boards).map(([name, b]) => {
    const a = first.boards[name];
    return { name, done: b.ticks - a.ticks, late: b.late - a.late, errors: b.errors - a.errors };
  });
  const healthy = rates.filter((r) => r.name !== STALLED);
  const stalled = rates.find((r) => r.name === STALLED);
  const report = {
    boards: BOARDS, periodMs: PERIOD_MS, seconds: SECONDS, warmup: WARMUP, measuredSeconds: seconds, expectedTicks: expected,
    healthyTicksMin: Math.min(...healthy.map((r) => r.done)), healthyTicksMax: Math.max(...healthy.map((r) => r.done)),
    healthyLate: healthy.reduce((a, r) => a + r.late, 0), healthyErrors: healthy.reduce((a, r) => a + r.errors, 0),
    stalled, serverRssKb: server, workersRssKb: workers, worstPageMs: worstPage, worstMetricsMs: worstMetrics,
    stuckClientDropped: stuckDropped, stuckClientBytes: stuckBytes,
  };
  console.log(JSON.stringify(report, null, 2));
  if (process.env.SERVE_SOAK_REPORT) fs.writeFileSync(process.env.SERVE_SOAK_REPORT, JSON.stringify({ report, samples }, null, 2));

  assert.ok(server.growth <= 0.05, `the server's resident memory grew ${(server.growth * 100).toFixed(1)} % after the warm-up`);
  assert.ok(workers.growth <= 0.05, `the workers' resident memory grew ${(workers.growth * 100).toFixed(1)} % after the warm-up`);
  assert.ok(worstPage < 100, `the page took ${worstPage.toFixed(1)} ms`);
  assert.ok(worstMetrics < 100, `/metrics took ${worstMetrics.toFixed(1)} ms`);
  // Every tick done or counted late: between two counts the sum is the
  // number of periods, give or take the tick in progress at either end.
  for (const r of rates) {
    const accounted = r.done + r.late;
    assert.ok(Math.abs(accounted - expected) <= 3 + expected * 0.01, `${r.name}: ${r.done} done + ${r.late} late for ${expected.toFixed(0)} periods`);
  }
  for (const r of healthy) assert.ok(r.done >= expected * 0.95, `${r.name} kept ${r.done} of ${expected.toFixed(0)} ticks`);
  assert.ok(stalled.late > stalled.done, `the stalled board: ${stalled.done} done, ${stalled.late} late`);
  assert.equal(report.healthyErrors, 0);
  assert.ok(stuckDropped, 'the server dropped the stream of the client that never read');
});
