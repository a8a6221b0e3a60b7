// One program's unpaced frame in headless Chromium, in milliseconds: from
// runs of 1 and N frames measured in the page, the best of three.
// Usage: node bench/web_frame.js SITE_DIRECTORY PROGRAM [frames]
'use strict';

const path = require('path');
const {launchBrowser, openPage} = require('../tests/web/browsers.js');
const {serveFolder} = require('../tests/web/static_server.js');

const site = path.resolve(process.argv[2] || 'build-web/site');
const program = process.argv[3] || 'quellmar';
const frames = Number(process.argv[4] || 2016);

(async () => {
  const {server, origin} = await serveFolder(site);
  const browser = await launchBrowser('chromium');
  try {
    const page = await openPage(browser, {width: 640, height: 480});
    const runMs = async (count) => {
      await page.goto(`${origin}/${program}.html?frames=${count}&pace=none`);
      await page.waitForFunction('window.screenStatus !== undefined && window.screenStatus !== "running"',
                                 {timeout: 120000, polling: 50});
      return page.evaluate('window.screenRunMs');
    };
    let best = Infinity;
    for (let run = 0; run < 3; ++run) {
      const one = await runMs(1);
      best = Math.min(best, (await runMs(frames) - one) / (frames - 1));
    }
    console.log(best.toFixed(3));
  } finally {
    await browser.close();
    server.close();
  }
})().catch((error) => {
  console.error(error);
  process.exit(1);
});
