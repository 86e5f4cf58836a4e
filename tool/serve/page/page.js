// The bench page: one card per board, fed by the server's event stream.
// Texts in Japanese or English by the browser's language.
(function () {
  'use strict';

  const TEXTS = {
    en: {
      title: 'Tolvex bench', connecting: 'Connecting…', live: 'Live', lost: 'Disconnected, connecting again…',
      digitalInput: 'Digital input', digitalOutput: 'Digital output', port: 'Port', ad: 'AD (V)',
      da: 'DA read-back (code)', outputs: 'Outputs', set: 'Set', on: 'ON', off: 'OFF',
      callsPerSecond: 'calls/s', calls: 'calls', errors: 'errors', ticks: 'ticks', late: 'late ticks',
      lastError: 'Last error', noError: 'No error', workerDown: 'worker not running',
      token: 'Control token', tokenMissing: 'Enter the control token first.', written: 'Written',
      refused: 'Refused', channel: 'ch', at: 'at',
    },
    ja: {
      title: 'Tolvex ベンチ', connecting: '接続中…', live: 'ライブ', lost: '切断されました。再接続しています…',
      digitalInput: 'デジタル入力', digitalOutput: 'デジタル出力', port: 'ポート', ad: 'AD (V)',
      da: 'DA 読み返し (コード)', outputs: '出力', set: '設定', on: 'ON', off: 'OFF',
      callsPerSecond: '呼び出し/秒', calls: '呼び出し', errors: 'エラー', ticks: '周期', late: '遅れた周期',
      lastError: '最後のエラー', noError: 'エラーなし', workerDown: 'ワーカー停止中',
      token: '制御トークン', tokenMissing: '先に制御トークンを入力してください。', written: '書き込みました',
      refused: '拒否されました', channel: 'ch', at: '時刻',
    },
  };
  const languages = navigator.languages && navigator.languages.length ? navigator.languages : [navigator.language || 'en'];
  const lang = String(languages[0]).toLowerCase().startsWith('ja') ? 'ja' : 'en';
  const T = TEXTS[lang];
  document.documentElement.lang = lang;
  document.title = T.title;
  document.querySelectorAll('[data-text]').forEach((el) => { el.textContent = T[el.dataset.text]; });

  const COLORS = ['#1f77b4', '#d62728', '#2ca02c', '#9467bd', '#ff7f0e', '#17becf', '#8c564b', '#e377c2'];
  const KEEP = 600;  // points per chart
  const boards = {};  // name -> { card, plot, data, board }
  window.tolvexBench = { boards, lang };
  let control = false;

  const tokenInput = document.getElementById('token');
  tokenInput.value = sessionStorage.getItem('tolvex-token') || '';
  tokenInput.addEventListener('input', () => sessionStorage.setItem('tolvex-token', tokenInput.value));

  function el(tag, attrs, children) {
    const e = document.createElement(tag);
    for (const [k, v] of Object.entries(attrs || {})) {
      if (k === 'text') e.textContent = v; else if (k === 'class') e.className = v; else e.setAttribute(k, v);
    }
    for (const c of children || []) e.appendChild(c);
    return e;
  }

  function lamps(role, clickable) {
    const box = el('span', { class: 'bits', 'data-role': role });
    for (let bit = 0; bit < 8; bit++) {
      box.appendChild(el(clickable ? 'button' : 'span', { class: 'bit', 'data-bit': String(bit), text: String(bit), type: 'button' }));
    }
    return box;
  }

  function showBits(box, value) {
    box.querySelectorAll('.bit').forEach((b) => {
      b.classList.toggle('on', value !== null && ((value >> Number(b.dataset.bit)) & 1) === 1);
    });
  }

  function formatTime(ms) { return new Date(ms).toLocaleTimeString(lang); }

  function errorText(err) {
    const message = lang === 'ja' ? err.message_ja : err.message_en;
    return `${err.code} ${err.name || ''} ${message || ''}`.trim();
  }

  async function write(name, kind, body, card) {
    const message = card.querySelector('[data-role=message]');
    const token = tokenInput.value.trim();
    if (!token) { message.textContent = T.tokenMissing; message.dataset.ok = 'false'; return false; }
    let text;
    let ok = false;
    try {
      const response = await fetch(`/api/boards/${encodeURIComponent(name)}/${kind}`, {
        method: 'POST',
        headers: { 'Content-Type': 'application/json', 'X-Tolvex-Token': token },
        body: JSON.stringify(body),
        cache: 'no-store',
      });
      const result = await response.json().catch(() => ({}));
      ok = response.ok;
      if (ok) text = `${T.written}: ${kind} ${JSON.stringify(body)}`;
      else if (result.code !== undefined) text = `${T.refused} (${response.status}): ${errorText(result)}`;
      else text = `${T.refused} (${response.status}): ${result.error || ''}`;
    } catch (e) {
      text = `${T.refused}: ${e}`;
    }
    message.textContent = text;
    message.dataset.ok = String(ok);
    return ok;
  }

  function outputsSection(board, card) {
    const box = el('div', { class: 'outputs', 'data-role': 'outputs' }, [el('div', { class: 'label', text: T.outputs })]);
    const outs = board.outputs;
    if (outs.digital_output) {
      const row = el('div', { class: 'row' }, [el('span', { class: 'label', text: T.digitalOutput })]);
      for (const value of [0, 1]) {
        const b = el('button', { type: 'button', 'data-role': `do-${value}`, text: value ? T.on : T.off });
        b.addEventListener('click', () => write(board.name, 'do', { value }, card));
        row.appendChild(b);
      }
      box.appendChild(row);
    }
    for (const port of outs.ports) {
      const bits = lamps(`out-port-${port}`, true);
      bits.querySelectorAll('.bit').forEach((b) => {
        b.addEventListener('click', async () => {
          const entry = boards[board.name];
          const current = entry.outputs[port] || 0;
          const value = current ^ (1 << Number(b.dataset.bit));
          entry.outputs[port] = value;
          showBits(bits, value);
          if (!(await write(board.name, 'port', { port, value }, card))) {
            entry.outputs[port] = current;  // the board did not take it
            showBits(bits, current);
          }
        });
      });
      box.appendChild(el('div', { class: 'row' }, [el('span', { class: 'label', text: `${T.port} ${port}` }), bits]));
    }
    for (const channel of outs.da_channels) {
      const input = el('input', { type: 'number', min: '-2048', max: '4095', step: '1', value: '0', 'data-role': `da-${channel}` });
      const b = el('button', { type: 'button', text: T.set, 'data-role': `da-set-${channel}` });
      b.addEventListener('click', () => write(board.name, 'da', { channel, value: Number(input.value) }, card));
      box.appendChild(el('div', { class: 'row' }, [el('span', { class: 'label', text: `DA ${T.channel}${channel}` }), input, b]));
    }
    return box;
  }

  function makeCard(board) {
    const card = el('section', { class: 'card', 'data-board': board.name });
    card.appendChild(el('h2', {}, [
      el('span', { text: board.name }), el('small', { text: board.address + (board.port ? `:${board.port}` : '') }),
      el('span', { class: 'state', 'data-role': 'state' }),
    ]));
    card.appendChild(el('div', { class: 'row' }, [
      el('span', { class: 'label', text: T.digitalInput }), lamps('di', false), el('span', { class: 'num', 'data-role': 'di-value' }),
    ]));
    for (const port of board.polled_ports) {
      card.appendChild(el('div', { class: 'row' }, [
        el('span', { class: 'label', text: `${T.port} ${port}` }), lamps(`port-${port}`, false),
        el('span', { class: 'num', 'data-role': `port-${port}-value` }),
      ]));
    }
    let plot = null;
    const data = [[]];
    if (board.ad_channels.length) {
      card.appendChild(el('div', { class: 'label', text: T.ad }));
      const chart = el('div', { class: 'chart', 'data-role': 'chart' });
      card.appendChild(chart);
      const values = el('div', { class: 'values', 'data-role': 'ad-values' });
      for (const ch of board.ad_channels) {
        data.push([]);
        values.appendChild(el('span', { 'data-channel': String(ch), text: `${T.channel}${ch}: –` }));
      }
      card.appendChild(values);
      const series = [{}].concat(board.ad_channels.map((ch, k) => ({ label: `${T.channel}${ch}`, stroke: COLORS[k % COLORS.length], width: 1.5 })));
      plot = new uPlot({ width: 430, height: 170, series, scales: { x: { time: true } }, legend: { show: true } }, data, chart);
    }
    card.appendChild(el('div', { class: 'row' }, [el('span', { class: 'label', text: T.da }), el('span', { class: 'num', 'data-role': 'da' })]));
    if (control) card.appendChild(outputsSection(board, card));
    card.appendChild(el('div', { class: 'message', 'data-role': 'message' }));
    card.appendChild(el('div', { class: 'error', 'data-role': 'error' }));
    card.appendChild(el('div', { class: 'stats', 'data-role': 'stats' }));
    card.plot = plot;
    return { card, plot, data, board, outputs: {} };
  }

  function addSamples(entry, times, columns) {
    const data = entry.data;
    const last = data[0].length ? data[0][data[0].length - 1] : -Infinity;
    for (let i = 0; i < times.length; i++) {
      const t = times[i] / 1000;
      if (t <= last) continue;  // an event may come twice around a new stream
      data[0].push(t);
      for (let k = 0; k < columns.length; k++) data[k + 1].push(columns[k][i]);
    }
    while (data[0].length > KEEP) data.forEach((column) => column.shift());
  }

  function update(board) {
    const entry = boards[board.name];
    if (!entry) return;
    const card = entry.card;
    entry.board = board;
    const di = board.digital_input ? board.digital_input.value : null;
    showBits(card.querySelector('[data-role=di]'), di);
    card.querySelector('[data-role=di-value]').textContent = di === null ? '–' : `${di} (0x${di.toString(16).toUpperCase().padStart(2, '0')})`;
    for (const port of board.polled_ports) {
      const p = board.ports[String(port)];
      const v = p ? p.value : null;
      showBits(card.querySelector(`[data-role=port-${port}]`), v);
      card.querySelector(`[data-role=port-${port}-value]`).textContent = v === null ? '–' : `${v} (0x${v.toString(16).toUpperCase().padStart(2, '0')})`;
      if (v !== null && port < 2) {
        entry.outputs[port] = v;
        const out = card.querySelector(`[data-role=out-port-${port}]`);
        if (out) showBits(out, v);
      }
    }
    if (entry.plot && board.ad.length) {
      const t = Math.max(...board.ad.map((a) => a.t));
      const columns = board.ad_channels.map((ch) => {
        const a = board.ad.find((x) => x.channel === ch);
        return [a ? a.volts : null];
      });
      addSamples(entry, [t], columns);
      entry.plot.setData(entry.data);
      for (const a of board.ad) {
        const span = card.querySelector(`[data-role=ad-values] [data-channel="${a.channel}"]`);
        if (span) span.textContent = `${T.channel}${a.channel}: ${a.volts.toFixed(4)}`;
      }
    }
    card.querySelector('[data-role=da]').textContent = board.da ? board.da.codes.join('  ') : '–';
    const state = card.querySelector('[data-role=state]');
    state.dataset.ok = String(board.worker.running && board.tick_ok !== false);
    const error = card.querySelector('[data-role=error]');
    if (board.last_error) {
      error.textContent = `${T.lastError}: ${errorText(board.last_error)} (${board.last_error.export}, ${formatTime(board.last_error.t)})`;
      delete error.dataset.none;
    } else {
      error.textContent = T.noError;
      error.dataset.none = '';
    }
    card.querySelector('[data-role=stats]').textContent =
      `${board.calls_per_second.toFixed(1)} ${T.callsPerSecond} · ${board.calls} ${T.calls} · ${board.errors} ${T.errors} · ` +
      `${board.ticks} ${T.ticks} · ${board.late_ticks} ${T.late}` + (board.worker.running ? '' : ` · ${T.workerDown}`);
  }

  function hello(state) {
    control = state.control;
    document.getElementById('token-field').hidden = !control;
    const main = document.getElementById('boards');
    main.replaceChildren();
    for (const key of Object.keys(boards)) delete boards[key];
    for (const board of state.boards) {
      const entry = makeCard(board);
      boards[board.name] = entry;
      main.appendChild(entry.card);
      if (entry.plot && board.history) {
        addSamples(entry, board.history.t, board.history.volts);
        entry.plot.setData(entry.data);
      }
      update(board);
    }
  }

  const connection = document.getElementById('connection');
  function showConnection(state) { connection.dataset.state = state; connection.textContent = T[state]; }
  showConnection('connecting');
  const events = new EventSource('/events');
  events.addEventListener('hello', (e) => { hello(JSON.parse(e.data)); showConnection('live'); });
  events.addEventListener('tick', (e) => update(JSON.parse(e.data)));
  events.addEventListener('error', () => showConnection('lost'));
})();
