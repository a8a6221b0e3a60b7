// The programs' pages in headless Chromium, served with no special headers:
// after N frames their pictures equal the native screenshots of the same N,
// keys end a paced run (modifiers and ignored keys do not), the page shows
// the picture in 4:3 with black bars, and the pacing figures are reported.
// Usage: node pages_test.js SITE_DIRECTORY NATIVE_PROGRAM_DIRECTORY
'use strict';

const childProcess = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const {Browser, serveFolder, readPng, endedPicture} = require('./browser.js');

const [siteDirectory, programDirectory] = process.argv.slice(2).map((name) => path.resolve(name));
const ended = 'window.screenStatus !== undefined && window.screenStatus !== "running"';
const failures = [];

function check(name, passed, detail = '') {
  console.log(`${passed ? 'ok  ' : 'FAIL'} ${name}${detail ? ': ' + detail : ''}`);
  if (!passed) failures.push(name);
}

// The screenshot a native run writes after the given number of frames.
function nativeShot(program, frames, directory) {
  const shot = path.join(directory, `${program}-${frames}.png`);
  return new Promise((resolve, reject) => {
    const child = childProcess.spawn(path.join(programDirectory, program), [], {
      stdio: ['ignore', 'ignore', 'inherit'],
      env: {...process.env, SCREEN_OUTPUT: 'none', SCREEN_PACE: 'none', SCREEN_FRAMES: String(frames),
            SCREEN_SHOT: shot},
    });
    child.on('exit', (status) => (status === 0 ? resolve(readPng(fs.readFileSync(shot)))
                                               : reject(new Error(`${program} ended with ${status}`))));
  });
}

// Where the page's picture first differs from the native one, '' if nowhere.
function pictureDifference(page, native) {
  if (page.width !== native.width || page.height !== native.height) {
    return `size ${page.width}x${page.height}, native ${native.width}x${native.height}`;
  }
  for (let i = 0; i < native.indices.length; ++i) {
    if (page.pixels[i] !== native.indices[i]) {
      return `pixel (${i % page.width}, ${Math.floor(i / page.width)}) is ${page.pixels[i]}, native ${native.indices[i]}`;
    }
  }
  if (page.palette.length !== native.palette.length) return `palette of ${page.palette.length / 3} entries`;
  for (let i = 0; i < native.palette.length; ++i) {
    const eightBit = Math.floor((page.palette[i] * 255 * 2 + 63) / (63 * 2));
    if (eightBit !== native.palette[i]) return `palette entry ${Math.floor(i / 3)} differs`;
  }
  return '';
}

async function checkPictures(browser, origin) {
  const runs = [['quellmar', 1], ['quellmar', 193], ['quellmar', 2016], ['dravento', 1], ['dravento', 3],
                ['dravento', 301], ['orbelune', 1], ['orbelune', 300]];
  const directory = fs.mkdtempSync(path.join(os.tmpdir(), 'native-shots-'));
  const natives = Promise.all(runs.map(([program, frames]) => nativeShot(program, frames, directory)));
  const pages = [];
  const page = await browser.openPage(640, 480);
  for (const [program, frames] of runs) {
    await page.navigate(`${origin}/${program}.html?frames=${frames}&pace=none`);
    const started = Date.now();
    await page.waitFor(ended, 60000);
    console.log(`${program} ran ${frames} frames in the page in ${Date.now() - started} ms`);
    pages.push(await endedPicture(page));
  }
  await page.close();
  const shots = await natives;
  fs.rmSync(directory, {recursive: true, force: true});
  runs.forEach(([program, frames], i) => {
    check(`${program} after ${frames} frames ends with status 0`, pages[i].status === 0, `${pages[i].status}`);
    const difference = pictureDifference(pages[i], shots[i]);
    check(`${program} after ${frames} frames: picture and palette equal the native screenshot`, difference === '',
          difference);
  });
}

// A query that stands for a bad setting is a start-up failure, as the same
// environment setting is natively: status 1, the message on the page.
async function checkBadSettings(browser, origin) {
  const page = await browser.openPage(640, 480);
  for (const query of ['frames=0', 'frames=ten', 'pace=sometimes']) {
    await page.navigate(`${origin}/quellmar.html?${query}`);
    await page.waitFor(ended, 10000);
    const status = await page.evaluate('window.screenStatus');
    const message = await page.evaluate('document.getElementById("message").textContent');
    check(`?${query} fails to start`, status === 1 && message.includes('Error during run-time initialization'),
          `status ${status}, message ${JSON.stringify(message)}`);
  }
  await page.close();
}

// How many frames a paced page runs a second, and the page's animation
// frames a second, over five seconds measured in the page.
const rateExpression = `new Promise((resolve) => {
  let animationFrames = 0;
  const count = () => { ++animationFrames; window.requestAnimationFrame(count); };
  window.requestAnimationFrame(count);
  const frames = window.screenFrameCount(), start = performance.now();
  setTimeout(() => {
    const seconds = (performance.now() - start) / 1000;
    resolve({frames: (window.screenFrameCount() - frames) / seconds, animation: animationFrames / seconds});
  }, 5000);
})`;

async function reportPacing(browser, origin) {
  for (const [program, expected] of [['orbelune', 70.09], ['dravento', 59.94]]) {
    const page = await browser.openPage(640, 480);
    await page.navigate(`${origin}/${program}.html`);
    await page.waitFor('window.screenFrameCount && window.screenFrameCount() > 0', 10000);
    const rate = await page.evaluate(rateExpression);
    console.log(`pacing: ${program} ran ${rate.frames.toFixed(2)} frames a second (the display's ${expected}); ` +
                `the page drew ${rate.animation.toFixed(2)} animation frames a second`);
    await page.close();
  }
}

const keys = {
  a: {code: 'KeyA', key: 'a', keyCode: 65, text: 'a'},
  shift: {code: 'ShiftLeft', key: 'Shift', keyCode: 16, modifiers: 8},
  ctrlUp: {code: 'ArrowUp', key: 'ArrowUp', keyCode: 38, modifiers: 2},
  f1: {code: 'F1', key: 'F1', keyCode: 112},
};

async function checkKeys(browser, origin) {
  const cases = [
    {name: 'Shift alone', keys: [keys.shift], ends: false},
    {name: 'Ctrl+Up', keys: [keys.ctrlUp], ends: false},
    {name: 'Shift and Ctrl+Up, then a', keys: [keys.shift, keys.ctrlUp, keys.a], ends: true},
    {name: 'F1', keys: [keys.f1], ends: true},
  ];
  const page = await browser.openPage(640, 480);
  for (const {name, keys: pressed, ends} of cases) {
    await page.navigate(`${origin}/dravento.html`);
    await page.waitFor('window.screenFrameCount && window.screenFrameCount() > 2', 10000);
    for (const key of pressed) await page.pressKey(key);
    // Ten more frames have polled the keys, however slowly the machine runs.
    const polled = (await page.evaluate('window.screenFrameCount()')) + 10;
    await page.waitFor(`${ended} || window.screenFrameCount() >= ${polled}`, 20000);
    const status = await page.evaluate('window.screenStatus');
    check(`${name} ${ends ? 'ends' : 'does not end'} a paced run`, ends ? status === 0 : status === 'running',
          `status ${status}`);
  }
  await page.close();
}

// The largest 4:3 area of a 1000 x 500 page is 666 x 500 at x = 167.
async function checkAspect(browser, origin) {
  const page = await browser.openPage(1000, 500);
  await page.navigate(`${origin}/orbelune.html`);
  // Many animation frames have shown the picture by then.
  await page.waitFor('window.screenFrameCount && window.screenFrameCount() > 30', 10000);
  const {width, height, rgba} = await page.screenshot();
  const column = (x) => Array.from({length: height}, (_, y) => rgba.subarray((y * width + x) * 4, (y * width + x) * 4 + 3));
  const black = (x) => column(x).every((pixel) => pixel[0] === 0 && pixel[1] === 0 && pixel[2] === 0);
  check('the page screenshot is 1000 x 500', width === 1000 && height === 500, `${width} x ${height}`);
  check('black bars left and right of the 4:3 area', [0, 100, 166, 833, 900, 999].every(black));
  check('the picture fills the 4:3 area to its edges', [168, 500, 831].every((x) => !black(x)));
  await page.close();
}

// A browser that stops answering fails the test instead of holding it up.
setTimeout(() => {
  console.error('the page checks took longer than ten minutes');
  process.exit(1);
}, 600000).unref();

(async () => {
  const {server, origin} = await serveFolder(siteDirectory);
  const browser = await Browser.launch();
  try {
    await checkPictures(browser, origin);
    await checkKeys(browser, origin);
    await checkBadSettings(browser, origin);
    await checkAspect(browser, origin);
    await reportPacing(browser, origin);
  } finally {
    await browser.close();
    server.close();
  }
  if (failures.length) {
    console.log(`${failures.length} check(s) failed`);
    process.exit(1);
  }
  console.log('all page checks passed');
})().catch((error) => {
  console.error(error);
  process.exit(1);
});
