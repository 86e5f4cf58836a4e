// The picture of the page for docs/: two simulated boards whose AD channels
// move for a while, control on, in headless Chromium.
//   node screenshot.mjs OUTPUT.png   (TOLVEX and TOLVEX_SIM name the programs)
import { chromium } from 'playwright-core';

import { chromiumPath, startServe, startSim } from './harness.mjs';

const output = process.argv[2];
const sims = [
  await startSim(['--input2', '90', '--digital-inputs', '0x25', '--da-code', '1=2048', '--da-code', '2=0x0FFF']),
  await startSim(['--input3', '165', '--digital-inputs', '0x81']),
];
const serve = await startServe({
  boards: [
    { name: 'press-1', address: '127.0.0.1', port: sims[0].port, period_ms: 200, poll: { ad_channels: [1, 2, 3] } },
    { name: 'oven-2', address: '127.0.0.1', port: sims[1].port, period_ms: 200, poll: { ad_channels: [1, 2] } },
  ],
}, ['--allow-control']);
const browser = await chromium.launch({
  executablePath: chromiumPath(),
  args: ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync'],
});
try {
  const page = await (await browser.newContext({ locale: 'en-US', viewport: { width: 1000, height: 760 } })).newPage();
  await page.goto(serve.url + '/');
  await page.waitForSelector('.card[data-board="oven-2"]');
  for (let step = 0; step < 60; step++) {
    const t = step / 10;
    await sims[0].control(`--ad-millivolts 1=${Math.round(4000 * Math.sin(t))} --ad-millivolts 2=${Math.round(2500 * Math.cos(t / 2))} --ad-millivolts 3=${Math.round(1500 + 300 * Math.sin(3 * t))}`);
    await sims[1].control(`--ad-millivolts 1=${Math.round(6000 + 800 * Math.sin(t / 3))} --ad-millivolts 2=${Math.round(-3000 + 1500 * Math.sin(2 * t))}`);
    await new Promise((r) => setTimeout(r, 200));
  }
  await page.fill('#token', serve.token);
  await page.screenshot({ path: output, fullPage: true });
} finally {
  await browser.close();
  await serve.stop();
  for (const s of sims) await s.stop();
}
