// One program's unpaced frame in headless Chromium, in milliseconds: from
// runs of 1 and N frames measured in the page, the best of three.
// Usage: node bench/web_frame.js SITE_DIRECTORY PROGRAM [frames]
'use strict';

const path = require('path');
const {Browser, serveFolder} = require('../tests/web/browser.js');

const site = path.resolve(process.argv[2] || 'build-web/site');
const program = process.argv[3] || 'quellmar';
const frames = Number(process.argv[4] || 2016);

(async () => {
  const {server, origin} = await serveFolder(site);
  const browser = await Browser.launch();
  try {
    const page = await browser.openPage(640, 480);
    const runMs = async (count) => {
      await page.navigate(`${origin}/${program}.html?frames=${count}&pace=none`);
      await page.waitFor('window.screenStatus !== "running"', 120000);
      return page.evaluate('window.screenRunMs');
    };
    let best = Infinity;
    for (let run = 0; run < 3; ++run) {
      const one = await runMs(1);
      best = Math.min(best, (await runMs(frames) - one) / (frames - 1));
    }
    console.log(best.toFixed(3));
    await page.close();
  } finally {
    await browser.close();
    server.close();
  }
})().catch((error) => {
  console.error(error);
  process.exit(1);
});
