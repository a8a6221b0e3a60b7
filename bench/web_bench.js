// The pages' costs in headless Chromium: a frame's time unpaced (from runs of
// 1 and N frames, measured in the page) and, while paced, the frames a
// second, the time a present takes and the share of a core the browser's
// processes used.
// Usage: node bench/web_bench.js SITE_DIRECTORY [frames]
'use strict';

const path = require('path');
const {launchBrowser, openPage} = require('../tests/web/browsers.js');
const {serveFolder} = require('../tests/web/static_server.js');

const site = path.resolve(process.argv[2] || 'build-web/site');
const frames = Number(process.argv[3] || 2016);
const pacedSeconds = 5;

async function waitFor(page, expression, timeoutMs) {
  await page.waitForFunction(expression, {timeout: timeoutMs, polling: 50});
}

async function navigate(page, url) {
  await page.goto(url);
  await waitFor(page, 'window.screenStatus !== undefined', 10000);
}

async function runMs(page, url) {
  await navigate(page, url);
  await waitFor(page, 'window.screenStatus !== "running"', 120000);
  return page.evaluate('window.screenRunMs');
}

// CPU seconds so far of every browser process, by process type, from
// Chromium's DevTools protocol.
async function processCpu(session) {
  const {processInfo} = await session.send('SystemInfo.getProcessInfo');
  const byType = {};
  for (const {type, cpuTime} of processInfo) byType[type] = (byType[type] || 0) + cpuTime;
  return byType;
}

(async () => {
  const {server, origin} = await serveFolder(site);
  const browser = await launchBrowser('chromium');
  const session = await browser.target().createCDPSession();
  try {
    const page = await openPage(browser, {width: 640, height: 480});
    for (const program of ['quellmar', 'dravento']) {
      const one = await runMs(page, `${origin}/${program}.html?frames=1&pace=none`);
      const many = await runMs(page, `${origin}/${program}.html?frames=${frames}&pace=none`);
      console.log(`${program} web unpaced: ${((many - one) / (frames - 1)).toFixed(3)} ms a frame ` +
                  `(${frames} frames in ${many.toFixed(0)} ms)`);
    }
    for (const program of ['quellmar', 'dravento', 'orbelune']) {
      await navigate(page, `${origin}/${program}.html`);
      await waitFor(page, 'window.screenFrameCount() > 0', 10000);
      const before = await processCpu(session);
      // The page's presents are timed by wrapping the function its
      // animation frames call.
      const paced = await page.evaluate(`new Promise((resolve) => {
        const present = Module._web_animation_frame;
        let presents = 0, presentMs = 0;
        Module._web_animation_frame = (...parameters) => {
          const start = performance.now();
          present(...parameters);
          presentMs += performance.now() - start;
          ++presents;
        };
        const frames = window.screenFrameCount(), start = performance.now();
        setTimeout(() => resolve({rate: (window.screenFrameCount() - frames) / ((performance.now() - start) / 1000),
                                  presentMs: presentMs / presents, presents: presents / ${pacedSeconds}}),
                   ${pacedSeconds * 1000});
      })`);
      const after = await processCpu(session);
      const shares = Object.keys(after).map((type) => {
        const share = 100 * (after[type] - (before[type] || 0)) / pacedSeconds;
        return `${type} ${share.toFixed(1)} %`;
      });
      console.log(`${program} web paced: ${paced.rate.toFixed(2)} frames a second; ` +
                  `${paced.presents.toFixed(1)} presents a second of ${paced.presentMs.toFixed(2)} ms each; ` +
                  `CPU of one core: ${shares.join(', ')}`);
    }
    await page.close();
  } finally {
    await browser.close();
    server.close();
  }
})().catch((error) => {
  console.error(error);
  process.exit(1);
});
