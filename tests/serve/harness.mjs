// Processes and requests for the tests of tolvex serve: simulators that take
// board options while they run, a server on a port of its own, raw HTTP
// requests whose every header the test chooses. Everything on loopback.
import { spawn } from 'node:child_process';
import { once } from 'node:events';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import readline from 'node:readline';

export const TOLVEX = process.env.TOLVEX;
export const TOLVEX_SIM = process.env.TOLVEX_SIM;
if (!TOLVEX || !TOLVEX_SIM) throw new Error('TOLVEX and TOLVEX_SIM name the programs under test');
// TOLVEX_RUNNER runs TOLVEX (wine for tolvex.exe).
const RUNNER = process.env.TOLVEX_RUNNER || '';

// The tests read its console lines in English, whatever the user's language.
function spawnTolvex(args, options) {
  const all = args[0] === '--lang' ? args : ['--lang', 'en', ...args];
  return RUNNER ? spawn(RUNNER, [TOLVEX, ...all], options) : spawn(TOLVEX, all, options);
}

export function tempDir(prefix) {
  return fs.mkdtempSync(path.join(os.tmpdir(), prefix));
}

// Lines of a child's standard output, as a queue one can wait on.
class LineQueue {
  constructor(stream) {
    this.lines = [];
    this.waiters = [];
    this.ended = false;
    readline.createInterface({ input: stream }).on('line', (line) => {
      this.lines.push(line);
      this.waiters = this.waiters.filter((w) => !w());
    }).on('close', () => {
      this.ended = true;
      this.waiters = this.waiters.filter((w) => !w());
    });
  }
  // The first line (from `from` on) that matches, within ms.
  wait(pattern, ms = 10000, from = 0) {
    return new Promise((resolve, reject) => {
      const check = () => {
        for (let i = from; i < this.lines.length; i++) {
          const m = this.lines[i].match(pattern);
          if (m) { clearTimeout(timer); resolve({ match: m, index: i }); return true; }
        }
        if (this.ended) { clearTimeout(timer); reject(new Error(`output ended without ${pattern}`)); return true; }
        return false;
      };
      const timer = setTimeout(() => {
        this.waiters = this.waiters.filter((w) => w !== check);
        reject(new Error(`no line ${pattern} within ${ms} ms; got: ${this.lines.join(' | ')}`));
      }, ms);
      if (!check()) this.waiters.push(check);
    });
  }
}

const children = new Set();
process.on('exit', () => { for (const child of children) child.kill('SIGKILL'); });

function track(child) {
  children.add(child);
  child.on('exit', () => children.delete(child));
  return child;
}

// Ends a child (SIGKILL after ms); its exit status.
async function stopChild(child, signal = 'SIGTERM', ms = 5000) {
  if (child.exitCode !== null || child.signalCode !== null) return child.exitCode;
  child.kill(signal);
  const timer = setTimeout(() => child.kill('SIGKILL'), ms);
  const [code] = await once(child, 'exit');
  clearTimeout(timer);
  return code;
}

// A board: tolvex-sim on an ephemeral loopback port. control() applies board
// options while it runs; log() is what it received and sent.
export async function startSim(options = [], { quiet = false } = {}) {
  const dir = tempDir('tolvex-serve-sim-');
  const logFile = path.join(dir, 'sim.log');
  const args = ['--board-port', '0', '--control-stdin', ...(quiet ? ['--quiet'] : ['--log', logFile]), ...options];
  const child = track(spawn(TOLVEX_SIM, args, { stdio: ['pipe', 'pipe', 'inherit'] }));
  const out = new LineQueue(child.stdout);
  const { match } = await out.wait(/^board (\S+) (\d+)/);
  let answered = 0;
  return {
    port: Number(match[2]),
    child,
    async control(line) {
      const from = out.lines.length;
      child.stdin.write(line + '\n');
      const { match: m, index } = await out.wait(/^(ok|bad: .*)$/, 5000, Math.max(from, answered));
      answered = index + 1;
      if (m[1] !== 'ok') throw new Error(`simulator refused "${line}": ${m[1]}`);
    },
    log() { return fs.existsSync(logFile) ? fs.readFileSync(logFile, 'latin1') : ''; },
    stop() { return stopChild(child); },
  };
}

// tolvex serve over a config; resolves once it listens.
export async function startServe(config, extraArgs = []) {
  const dir = tempDir('tolvex-serve-');
  const configFile = path.join(dir, 'config.json');
  fs.writeFileSync(configFile, typeof config === 'string' ? config : JSON.stringify(config, null, 2));
  const child = track(spawnTolvex(['serve', '--config', configFile, '--listen', '127.0.0.1:0', ...extraArgs],
    { stdio: ['ignore', 'pipe', 'pipe'] }));
  let stderr = '';
  child.stderr.on('data', (d) => { stderr += d; });
  const out = new LineQueue(child.stdout);
  const { match } = await out.wait(/listening on (http:\/\/[\d.]+:(\d+))\//, RUNNER ? 60000 : 10000);
  let token = null;
  if (extraArgs.includes('--allow-control')) {
    const t = await out.wait(/control is on; (?:token \(header X-Tolvex-Token\): ([0-9a-f]+)|token from the config)/);
    token = t.match[1] || null;
  }
  return {
    url: match[1],
    port: Number(match[2]),
    token,
    child,
    stderr: () => stderr,
    // Ends the server as Ctrl-C would; it must stop cleanly, and neither it
    // nor a worker may have reported a fault (a sanitizer's report in a
    // sanitizer build).
    async stop() {
      const code = await stopChild(child);
      // Under Wine the signal ends the program where it is.
      if (code !== 0 && !RUNNER) throw new Error(`tolvex serve ended with ${code}: ${stderr}`);
      if (/Sanitizer|runtime error/.test(stderr)) throw new Error(`tolvex serve reported: ${stderr}`);
    },
  };
}

// Runs `tolvex serve` to its end: { status, stdout, stderr }. `lang`: the
// language of its messages.
export async function runServe(args, ms = 10000, lang = 'en') {
  const child = track(spawnTolvex(['--lang', lang, 'serve', ...args], { stdio: ['ignore', 'pipe', 'pipe'] }));
  let stdout = '', stderr = '';
  child.stdout.on('data', (d) => { stdout += d; });
  child.stderr.on('data', (d) => { stderr += d; });
  const timer = setTimeout(() => child.kill('SIGKILL'), ms);
  const [status] = await once(child, 'exit');
  clearTimeout(timer);
  return { status, stdout, stderr };
}

// One request as raw bytes on its own connection; the response's status,
// headers and body once the server has answered (Content-Length) or closed.
export function rawRequest(port, bytes, ms = 5000) {
  return new Promise((resolve, reject) => {
    const socket = net.connect(port, '127.0.0.1');
    let data = Buffer.alloc(0);
    const timer = setTimeout(() => { socket.destroy(); reject(new Error('no response in time')); }, ms);
    const finish = () => {
      clearTimeout(timer);
      const text = data.toString('utf8');
      const end = text.indexOf('\r\n\r\n');
      const head = end < 0 ? text : text.slice(0, end);
      const [statusLine, ...headerLines] = head.split('\r\n');
      const headers = {};
      for (const line of headerLines) {
        const colon = line.indexOf(':');
        if (colon > 0) headers[line.slice(0, colon).toLowerCase()] = line.slice(colon + 1).trim();
      }
      const body = end < 0 ? '' : text.slice(end + 4);
      resolve({ status: Number((statusLine || '').split(' ')[1]), headers, body, json: () => JSON.parse(body) });
      socket.destroy();
    };
    socket.on('data', (d) => {
      data = Buffer.concat([data, d]);
      const text = data.toString('latin1');
      const end = text.indexOf('\r\n\r\n');
      if (end >= 0) {
        const m = text.slice(0, end).match(/\r\ncontent-length: *(\d+)/i);
        if (m && data.length >= end + 4 + Number(m[1])) finish();
      }
    });
    socket.on('end', finish);
    socket.on('error', (e) => { clearTimeout(timer); reject(e); });
    socket.write(bytes);
  });
}

// A request with the headers a plain client sends (Host of the server).
export function request(port, method, target, { headers = {}, body = null } = {}) {
  const lines = [`${method} ${target} HTTP/1.1`];
  const all = { Host: `127.0.0.1:${port}`, Connection: 'close', ...headers };
  if (body !== null) all['Content-Length'] = Buffer.byteLength(body);
  for (const [k, v] of Object.entries(all)) if (v !== undefined) lines.push(`${k}: ${v}`);
  return rawRequest(port, lines.join('\r\n') + '\r\n\r\n' + (body ?? ''));
}

export async function boardJson(port, name) {
  const response = await request(port, 'GET', `/api/boards/${name}`);
  if (response.status !== 200) throw new Error(`GET /api/boards/${name}: ${response.status} ${response.body}`);
  return response.json();
}

// Polls until check() gives a true value, at most ms.
export async function until(check, ms = 10000, what = 'the condition') {
  const end = Date.now() + ms;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > end) throw new Error(`${what} did not hold within ${ms} ms`);
    await new Promise((r) => setTimeout(r, 50));
  }
}

// A free loopback port for a program that cannot be told to take any.
export async function freePort() {
  const server = net.createServer();
  server.listen(0, '127.0.0.1');
  await once(server, 'listening');
  const { port } = server.address();
  server.close();
  await once(server, 'close');
  return port;
}

// Debian's chromium, or the one CHROMIUM names.
export function chromiumPath() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const dir of (process.env.PATH || '').split(':')) {
    const candidate = path.join(dir, 'chromium');
    if (fs.existsSync(candidate)) return candidate;
  }
  throw new Error('chromium not found on PATH (Debian package chromium)');
}

// What a browser reports of a board's write bytes in a simulator log.
export function receivedLines(log) {
  return log.split('\n').filter((l) => / received \d+ bytes: /.test(l)).map((l) => l.replace(/^.* received \d+ bytes: /, ''));
}
