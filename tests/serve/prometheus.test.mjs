// A real Prometheus (Debian's prometheus) scrapes two tolvex serve processes;
// a query through its HTTP API gives the simulated voltages with their labels.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { once } from 'node:events';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { freePort, startServe, startSim, tempDir, until } from './harness.mjs';

let sims = [], serves = [], prometheus, prometheusPort;

before(async () => {
  sims = [await startSim(['--ad-millivolts', '1=1250', '--ad-millivolts', '2=-625']), await startSim(['--ad-millivolts', '1=2500'])];
  serves = [
    await startServe({ boards: [{ name: 'line-1', address: '127.0.0.1', port: sims[0].port, period_ms: 200, poll: { ad_channels: [1, 2] } }] }),
    await startServe({ boards: [{ name: 'line-2', address: '127.0.0.1', port: sims[1].port, period_ms: 200, poll: { ad_channels: [1] } }] }),
  ];
  const dir = tempDir('tolvex-serve-prometheus-');
  const config = path.join(dir, 'prometheus.yml');
  fs.writeFileSync(config, [
    'global:',
    '  scrape_interval: 1s',
    '  scrape_timeout: 900ms',
    'scrape_configs:',
    '  - job_name: tolvex',
    '    static_configs:',
    `      - targets: ["127.0.0.1:${serves[0].port}", "127.0.0.1:${serves[1].port}"]`,
    '',
  ].join('\n'));
  prometheusPort = await freePort();
  prometheus = spawn('prometheus', [`--config.file=${config}`, `--storage.tsdb.path=${path.join(dir, 'data')}`,
    `--web.listen-address=127.0.0.1:${prometheusPort}`, '--log.level=warn'], { stdio: ['ignore', 'ignore', 'inherit'] });
});

after(async () => {
  if (prometheus && prometheus.exitCode === null) {
    prometheus.kill('SIGTERM');
    await once(prometheus, 'exit');
  }
  for (const s of sims) await s.stop();
  for (const s of serves) await s.stop();
});

async function query(expression) {
  const response = await fetch(`http://127.0.0.1:${prometheusPort}/api/v1/query?query=${encodeURIComponent(expression)}`);
  const body = await response.json();
  assert.equal(body.status, 'success', JSON.stringify(body));
  return body.data.result;
}

test('tolvex_ad_volts through Prometheus: the simulated values with board, channel and instance', async () => {
  const result = await until(async () => {
    try {
      const r = await query('tolvex_ad_volts');
      return r.length === 3 ? r : null;
    } catch {
      return null;  // Prometheus is still starting
    }
  }, 30000, 'three tolvex_ad_volts series in Prometheus');
  const seen = result.map((s) => ({
    board: s.metric.board, channel: s.metric.channel, instance: s.metric.instance, job: s.metric.job, volts: Number(s.value[1]),
  })).sort((x, y) => (x.board + x.channel).localeCompare(y.board + y.channel));
  assert.deepEqual(seen, [
    { board: 'line-1', channel: '1', instance: `127.0.0.1:${serves[0].port}`, job: 'tolvex', volts: 1.25 },
    { board: 'line-1', channel: '2', instance: `127.0.0.1:${serves[0].port}`, job: 'tolvex', volts: -0.625 },
    { board: 'line-2', channel: '1', instance: `127.0.0.1:${serves[1].port}`, job: 'tolvex', volts: 2.5 },
  ]);
  // The documented Grafana query: calls per second of each board.
  const rates = await until(async () => {
    const r = await query('sum by (board) (rate(tolvex_calls_total[10s]))');
    return r.length === 2 && r.every((s) => Number(s.value[1]) > 0) ? r : null;
  }, 20000, 'call rates of both boards');
  assert.deepEqual(rates.map((s) => s.metric.board).sort(), ['line-1', 'line-2']);
  const up = await query('up{job="tolvex"}');
  assert.deepEqual(up.map((s) => s.value[1]), ['1', '1']);
});
