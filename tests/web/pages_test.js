// The programs' pages in headless Chromium and Firefox ESR, served with no
// special headers: after N frames their pictures equal the native
// screenshots of the same N and the frame count stays N, and the picture
// they save is the native screenshot's file byte for byte; keys and touches
// end a paced run (modifiers and ignored keys do not), the full-screen
// control works by touch; bad query values fail to start, a failure after
// the start is said; the page shows the picture in 4:3 with black bars and no
// focus ring, exact at fractional edges, after a change of pixel ratio and a
// lost WebGL2 context, keeps its pace on a huge page and its timers running
// while its frames are late, and the site around the programs holds
// together: icons, the way back to the index, the index's layout and crisp
// pictures, a page opened as a file, the site run again without a network.
// The pacing figures are reported.
// Usage: node pages_test.js SITE_DIRECTORY NATIVE_BUILD_DIRECTORY [BROWSER...]
// (the native build's programs and its tests/scaled_picture; every browser
// when none is named)
'use strict';

const childProcess = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const {browserNames, launchBrowser, openPage, resizePage} = require('./browsers.js');
const {ended, endedPicture, navigate, pictureDifference, savedPicture, waitFor} = require('./page_pictures.js');
const {indexedPng, readPng} = require('./png.js');
const {serveFolder} = require('./static_server.js');

const [siteDirectory, nativeBuild] = process.argv.slice(2, 4).map((name) => path.resolve(name));
const programDirectory = path.join(nativeBuild, 'bin');
const sourceDirectory = path.resolve(__dirname, '..', '..');
const scaledPictureTool = path.join(nativeBuild, 'tests', 'scaled_picture');
const chosenBrowsers = process.argv.length > 4 ? process.argv.slice(4) : browserNames;
const programs = ['quellmar', 'dravento', 'orbelune'];
const failures = [];

// The checks of one browser, each line marked with its name.
function checker(browserName) {
  return (name, passed, detail = '') => {
    console.log(`${passed ? 'ok  ' : 'FAIL'} [${browserName}] ${name}${detail ? ': ' + detail : ''}`);
    if (!passed) failures.push(`[${browserName}] ${name}`);
  };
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
    child.on('exit', (status) => {
      if (status !== 0) {
        reject(new Error(`${program} ended with ${status}`));
        return;
      }
      const bytes = fs.readFileSync(shot);
      resolve({...readPng(bytes), bytes});
    });
  });
}

const pictureRuns = [['quellmar', 1], ['quellmar', 193], ['quellmar', 2016], ['dravento', 1], ['dravento', 3],
                     ['dravento', 301], ['orbelune', 1], ['orbelune', 300]];

async function nativeShots() {
  const directory = fs.mkdtempSync(path.join(os.tmpdir(), 'native-shots-'));
  try {
    return await Promise.all(pictureRuns.map(([program, frames]) => nativeShot(program, frames, directory)));
  } finally {
    fs.rmSync(directory, {recursive: true, force: true});
  }
}

async function checkPictures({browser, name: browserName, origin, check}, shots) {
  const page = await openPage(browser, {width: 640, height: 480});
  for (const [i, [program, frames]] of pictureRuns.entries()) {
    await navigate(page, `${origin}/${program}.html?frames=${frames}&pace=none`);
    const started = Date.now();
    await waitFor(page, ended, 60000);
    console.log(`[${browserName}] ${program} ran ${frames} frames in the page in ${Date.now() - started} ms`);
    const picture = await endedPicture(page);
    const name = `${program} after ${frames} frames`;
    check(`${name} ends with status 0`, picture.status === 0, `${picture.status}`);
    check(`${name}: the frame count after the end is ${frames}`, picture.frames === frames, `${picture.frames}`);
    const difference = pictureDifference(picture, shots[i]);
    check(`${name}: picture and palette equal the native screenshot`, difference === '', difference);
  }
  await page.close();
}

// A query that stands for a bad setting is a start-up failure, as the same
// environment setting is natively: status 1, the message on the page.
async function checkBadSettings({browser, origin, check}) {
  const page = await openPage(browser, {width: 640, height: 480});
  for (const query of ['frames=0', 'frames=ten', 'pace=sometimes']) {
    await navigate(page, `${origin}/quellmar.html?${query}`);
    await waitFor(page, ended, 10000);
    const status = await page.evaluate('window.screenStatus');
    const message = await page.evaluate('document.getElementById("message").textContent');
    check(`?${query} fails to start`, status === 1 && message.includes('Error during run-time initialization'),
          `status ${status}, message ${JSON.stringify(message)}`);
  }
  await page.close();
}

// Key presses as steps of puppeteer's keyboard, by the keys' codes.
const press = (code) => [['press', code]];
const withControl = (code) => [['down', 'ControlLeft'], ['press', code], ['up', 'ControlLeft']];

async function checkKeys({browser, origin, check}) {
  const cases = [
    {name: 'Shift alone', steps: press('ShiftLeft'), ends: false},
    {name: 'Ctrl+Up', steps: withControl('ArrowUp'), ends: false},
    {name: 'Shift and Ctrl+Up, then a', steps: [...press('ShiftLeft'), ...withControl('ArrowUp'), ...press('KeyA')],
     ends: true},
    {name: 'F1', steps: press('F1'), ends: true},
  ];
  const page = await openPage(browser, {width: 640, height: 480});
  for (const {name, steps, ends} of cases) {
    await navigate(page, `${origin}/dravento.html`);
    await waitFor(page, 'window.screenFrameCount() > 2', 10000);
    for (const [action, code] of steps) await page.keyboard[action](code);
    // Ten more frames have polled the keys, however slowly the machine runs.
    const polled = (await page.evaluate('window.screenFrameCount()')) + 10;
    await waitFor(page, `${ended} || window.screenFrameCount() >= ${polled}`, 20000);
    const status = await page.evaluate('window.screenStatus');
    check(`${name} ${ends ? 'ends' : 'does not end'} a paced run`, ends ? status === 0 : status === 'running',
          `status ${status}`);
  }
  await page.close();
}

async function screenshot(page) {
  return readPng(Buffer.from(await page.screenshot({type: 'png'})));
}

function isBlack(shot, x, y) {
  const i = (y * shot.width + x) * 4;
  return shot.rgba[i] === 0 && shot.rgba[i + 1] === 0 && shot.rgba[i + 2] === 0;
}

// The largest 4:3 area of a 1000 x 500 page is 666 x 500 at x = 167. The
// canvas fills the page, so a focus ring would show on the bars at the
// page's edges (but for the top left, where the link to the index shows,
// as the mouse has moved). Chromium draws one once a key that the program
// ignores follows a click.
async function checkAspect({browser, origin, check}) {
  const page = await openPage(browser, {width: 1000, height: 500});
  await navigate(page, `${origin}/orbelune.html`);
  // Many animation frames have shown the picture by then.
  await waitFor(page, 'window.screenFrameCount() > 30', 10000);
  const blackColumn = (shot, x, fromY = 0) =>
    Array.from({length: shot.height - fromY}, (_, y) => isBlack(shot, x, fromY + y)).every(Boolean);
  const blackRow = (shot, y, fromX, toX) =>
    Array.from({length: toX - fromX}, (_, x) => isBlack(shot, fromX + x, y)).every(Boolean);
  const shot = await screenshot(page);
  check('the page screenshot is 1000 x 500', shot.width === 1000 && shot.height === 500,
        `${shot.width} x ${shot.height}`);
  check('black bars left and right of the 4:3 area', [0, 100, 166, 833, 900, 999].every((x) => blackColumn(shot, x)));
  check('the picture fills the 4:3 area to its edges', [168, 500, 831].every((x) => !blackColumn(shot, x)));
  await page.mouse.click(500, 250);
  await page.keyboard.press('ShiftLeft');
  await page.evaluate('new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)))');
  const clicked = await screenshot(page);
  check('no focus ring around the canvas after a click and a key',
        blackColumn(clicked, 999) && blackColumn(clicked, 0, 100) && blackRow(clicked, 0, 834, 1000) &&
            blackRow(clicked, 499, 0, 166) && blackRow(clicked, 499, 834, 1000));
  await page.close();
}

// Each program page names its own icons (the package's, which the native
// build checks), they are served as PNGs of the sizes named, and no page
// of the site asks the server for anything it lacks, /favicon.ico included.
async function checkIcons({browser, origin, check}, missing) {
  const page = await openPage(browser, {width: 640, height: 480});
  for (const name of ['index', ...programs]) {
    await page.goto(`${origin}/${name}.html`);
    const icons = await page.evaluate(`Promise.all(Array.from(document.querySelectorAll('link[rel="icon"]'),
      async (link) => {
        const response = await fetch(link.href);
        const bytes = new Uint8Array(await response.arrayBuffer());
        return {href: link.getAttribute('href'), sizes: link.getAttribute('sizes'), status: response.status,
                width: (bytes[16] << 24 | bytes[17] << 16 | bytes[18] << 8 | bytes[19]) >>> 0,
                height: (bytes[20] << 24 | bytes[21] << 16 | bytes[22] << 8 | bytes[23]) >>> 0};
      }))`);
    const own = name === 'index' ? programs[0] : name;
    const good = icons.length > 0 && icons.every((icon) => icon.status === 200 && icon.href.startsWith(`${own}-`) &&
                                                           icon.sizes === `${icon.width}x${icon.height}`);
    check(`${name}.html names ${own}'s icons, which load at their sizes`, good, JSON.stringify(icons));
  }
  await page.close();
  check('no page of the site asked for a file the site lacks', missing.length === 0, missing.join(', '));
}

// The controls (the link back to the index, full screen, saving the
// picture) appear when the mouse moves over a running program, and always
// once the run has ended; the link leads to the index, and the full-screen
// control works by mouse.
async function checkControls({browser, origin, check}) {
  const page = await openPage(browser, {width: 640, height: 480});
  const shown = 'document.getElementById("controls").hidden === false';
  await navigate(page, `${origin}/dravento.html`);
  await waitFor(page, 'window.screenFrameCount() > 2', 10000);
  check('the controls are hidden while the mouse is still', !(await page.evaluate(shown)));
  await page.mouse.move(300, 200);
  await page.mouse.move(320, 220);
  check('the controls show when the mouse moves', await page.evaluate(shown));
  await page.click('#full-screen');
  await waitFor(page, 'document.fullscreenElement !== null', 5000).catch(() => {});
  const fullScreen = await page.evaluate('document.fullscreenElement && document.fullscreenElement.id');
  check('the full-screen control puts the picture in full screen by mouse, and the run goes on',
        fullScreen === 'stage' && (await page.evaluate('window.screenStatus')) === 'running', `${fullScreen}`);
  await navigate(page, `${origin}/quellmar.html?frames=2&pace=none`);
  await waitFor(page, ended, 10000);
  check('the controls show once the run has ended', await page.evaluate(shown));
  await Promise.all([page.waitForNavigation(), page.click('#index')]);
  check('the index link leads to the index', page.url() === `${origin}/index.html`, page.url());
  await page.close();
}

// A program page opened as a file either runs (Firefox lets it fetch its
// WebAssembly) or says that it needs a web server (Chromium does not):
// never a black page and nothing said.
async function checkFilePage({browser, check}) {
  const page = await openPage(browser, {width: 640, height: 480});
  await page.goto(`file://${path.join(siteDirectory, 'quellmar.html')}`);
  await waitFor(page, `${ended} || window.screenFrameCount() > 2`, 10000);
  const status = await page.evaluate('window.screenStatus');
  const message = await page.evaluate('document.getElementById("message").hidden ? "" : ' +
                                      'document.getElementById("message").textContent');
  check('a page opened as a file runs or says it needs a web server',
        status === 'running' || (status === 'not loaded' && message.includes('web server')),
        `status ${status}, message ${JSON.stringify(message)}`);
  await page.close();
}

// A picture of the site scaled to width x height by the window's scaler, as
// 8-bit RGB.
function sharpBilinear(program, width, height) {
  return childProcess.execFileSync(scaledPictureTool, [path.join(siteDirectory, `${program}.png`), String(width),
                                                       String(height)], {maxBuffer: 64 << 20});
}

// The largest difference of any channel between the screenshot's box and
// the expected RGB picture of the box's size.
function largestDifference(shot, box, rgb) {
  let largest = 0;
  for (let y = 0; y < box.height; ++y) {
    for (let x = 0; x < box.width; ++x) {
      for (let c = 0; c < 3; ++c) {
        const difference = Math.abs(shot.rgba[((box.y + y) * shot.width + box.x + x) * 4 + c] - rgb[(y * box.width + x) * 3 + c]);
        largest = Math.max(largest, difference);
      }
    }
  }
  return largest;
}

const thumbnailBoxes = `Array.from(document.querySelectorAll('canvas.thumbnail'), (canvas) => {
  const box = canvas.getBoundingClientRect();
  return {x: box.x, y: box.y, width: box.width, height: box.height, drawn: canvas.dataset.drawn};
})`;

function inOneRow(boxes, width) {
  return boxes.length === 3 && boxes.every((box) => box.y === boxes[0].y && box.x >= 0 && box.x + box.width <= width);
}

// At 1000 x 500 the three pictures stand in one row, also when the window
// was narrower first (and the pictures below one another took a scroll bar
// that Firefox keeps), and each is the sharp-bilinear scaling of its
// program's picture to the device pixels of its box, at device pixel ratios
// 1 and 2.
async function checkIndex({browser, origin, check}) {
  const resized = await openPage(browser, {width: 700, height: 500, url: `${origin}/index.html`});
  check('index at 700 x 500: the pictures do not fit in one row', !inOneRow(await resized.evaluate(thumbnailBoxes), 700));
  await resizePage(resized, {width: 1000, height: 500});
  await resized.evaluate('new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)))');
  const afterResize = await resized.evaluate(thumbnailBoxes);
  check('index resized from 700 to 1000 x 500: the three pictures in one row', inOneRow(afterResize, 1000),
        JSON.stringify(afterResize));
  await resized.close();
  for (const ratio of [1, 2]) {
    const page = await openPage(browser, {width: 1000, height: 500, deviceScaleFactor: ratio});
    await page.goto(`${origin}/index.html`);
    await waitFor(page, 'document.querySelectorAll("canvas.thumbnail[data-drawn]").length === 3', 10000);
    const boxes = await page.evaluate(thumbnailBoxes);
    check(`index at 1000 x 500, ratio ${ratio}: the three pictures in one row, all within the page`,
          inOneRow(boxes, 1000), JSON.stringify(boxes));
    const shot = await screenshot(page);
    programs.forEach((program, i) => {
      const box = {x: Math.round(boxes[i].x * ratio), y: Math.round(boxes[i].y * ratio),
                   width: Math.round(boxes[i].width * ratio), height: Math.round(boxes[i].height * ratio)};
      const expected = sharpBilinear(program, box.width, box.height);
      const largest = largestDifference(shot, box, expected);
      check(`index at ratio ${ratio}: ${program}'s picture within 1 of its sharp-bilinear scaling`,
            boxes[i].drawn === `${box.width}x${box.height}` && largest <= 1,
            `drawn ${boxes[i].drawn} into ${box.width}x${box.height}, largest difference ${largest}`);
    });
    await page.close();
  }
}

// Where the page puts the 4:3 picture in a canvas of the given size.
function pictureArea(width, height) {
  const areaHeight = Math.min(height, Math.floor((width * 3) / 4));
  const areaWidth = Math.min(width, Math.floor((areaHeight * 4) / 3));
  return {x: Math.floor((width - areaWidth) / 2), y: Math.floor((height - areaHeight) / 2), width: areaWidth,
          height: areaHeight};
}

// Stops the running program where it is: its waits resume through the
// page's timers, so the next one it starts never ends. The animation frames
// go on and show the picture it stopped at.
const stopProgram = `new Promise((resolve) => {
  window.setTimeout = () => 0;
  const frames = (count) => count === 0 ? resolve() : requestAnimationFrame(() => frames(count - 1));
  frames(10);
})`;

// Counts in window.draws the pictures the page's drawing is handed.
const countDraws = `(() => {
  const drawing = screenPage.drawing;
  window.draws = 0;
  for (const name of ['showPixels', 'showEntries']) {
    const show = drawing[name];
    if (show) drawing[name] = (picture) => { ++window.draws; show(picture); };
  }
})()`;
const tenFrames = `new Promise((resolve) => {
  const frames = (count) => count === 0 ? resolve() : requestAnimationFrame(() => frames(count - 1));
  frames(10);
})`;

// A picture that does not change is not drawn again; a new canvas size
// draws it anew.
async function checkDrawnOnChange({browser, origin, check}) {
  for (const draw of ['auto', 'webgl']) {
    const page = await openPage(browser, {width: 640, height: 480});
    await navigate(page, `${origin}/dravento.html?draw=${draw}`);
    await waitFor(page, 'window.screenFrameCount() > 20', 20000);
    const drawing = (await page.evaluate('window.screenDrawing')).name;
    const drawsOver = async (step) => {
      const before = await page.evaluate('window.draws');
      await step();
      await page.evaluate(tenFrames);
      return (await page.evaluate('window.draws')) - before;
    };
    await page.evaluate(countDraws);
    const running = await drawsOver(async () => {});
    await page.evaluate(stopProgram);
    const stopped = await drawsOver(async () => {});
    const resized = await drawsOver(async () => {
      await resizePage(page, {width: 700, height: 500});
      await waitFor(page, 'window.innerWidth === 700 && window.innerHeight === 500', 5000);
    });
    check(`?draw=${draw} (${drawing}): drawn while the picture changes, not while it stays, again on a resize`,
          running > 0 && stopped === 0 && resized > 0,
          `${running}, ${stopped} and ${resized} draws in ten animation frames`);
    await page.close();
  }
}

// How far the page's pixels are from the window scaler's sharp-bilinear
// scaling of the picture it stands at, '' where within 1 a channel with
// black around it. The program must stand still.
async function drawingDifference(page) {
  const picture = await page.evaluate(`(() => {
    const {width, height, pixels, palette} = window.screenPicture();
    return {width, height, pixels: Array.from(pixels), palette: Array.from(palette)};
  })()`);
  const shot = await screenshot(page);
  const directory = fs.mkdtempSync(path.join(os.tmpdir(), 'page-pictures-'));
  try {
    const file = path.join(directory, 'picture.png');
    fs.writeFileSync(file, indexedPng({...picture, pixels: Uint8Array.from(picture.pixels)}));
    const area = pictureArea(shot.width, shot.height);
    const expected = childProcess.execFileSync(scaledPictureTool, [file, String(area.width), String(area.height)],
                                               {maxBuffer: 64 << 20});
    const largest = largestDifference(shot, area, expected);
    const inArea = (x, y) => x >= area.x && x < area.x + area.width && y >= area.y && y < area.y + area.height;
    const bars = [[area.x - 1, area.y + 1], [area.x + area.width, area.y + area.height - 2], [0, 0],
                  [shot.width - 1, shot.height - 1]].filter(([x, y]) => x >= 0 && x < shot.width && !inArea(x, y));
    if (largest <= 1 && bars.every(([x, y]) => isBlack(shot, x, y))) return '';
    return `area ${area.width} x ${area.height} at ${area.x}, ${area.y}, largest difference ${largest}`;
  } finally {
    fs.rmSync(directory, {recursive: true, force: true});
  }
}

// Whether the page's drawing is the one asked for; says so where the
// browser has no WebGL2 to give (Chromium always has, in software at least).
async function drawsAsAsked(page, {name: browserName, check}, draw, name) {
  const drawing = await page.evaluate('window.screenDrawing');
  if (draw !== 'webgl' || drawing.name === 'webgl') return true;
  if (browserName === 'chromium') check(`${name}: WebGL2 drawing`, false, drawing.refused);
  console.log(`[${browserName}] ${name}: no WebGL2 (${drawing.refused}); not checked`);
  return false;
}

// The page's pixels are the window scaler's sharp-bilinear scaling of the
// same picture within 1 a channel, with black around it: in the drawing
// this browser is given, and in WebGL2 forced where the browser has it,
// software renderer or not.
async function checkDrawing(context) {
  const {browser, origin, check} = context;
  // Sizes of no whole multiple; at ratio 2 the area's pixels take more
  // memory than the page starts with, and its left edge falls between two
  // CSS pixels; a whole multiple across, which the compositor enlarges by
  // whole pixels; at ratio 1.25 the left edge falls 0.8 CSS pixels in.
  const cases = [['orbelune', 'auto', 1, 1000, 700], ['dravento', 'auto', 1, 1000, 700],
                 ['quellmar', 'auto', 2, 1400, 1000], ['orbelune', 'webgl', 1, 1000, 700],
                 ['dravento', 'webgl', 1, 1000, 700], ['quellmar', 'webgl', 2, 1400, 1000],
                 ['dravento', 'auto', 1, 1280, 960], ['orbelune', 'auto', 1.25, 332, 248],
                 ['dravento', 'webgl', 1.25, 332, 248]];
  for (const [program, draw, ratio, width, height] of cases) {
    const page = await openPage(browser, {width, height, deviceScaleFactor: ratio});
    await navigate(page, `${origin}/${program}.html?draw=${draw}`);
    await waitFor(page, 'window.screenFrameCount() > 20', 20000);
    const drawing = await page.evaluate('window.screenDrawing');
    const name = `${program} at ${width} x ${height}, ratio ${ratio}, ?draw=${draw} (${drawing.name})`;
    if (await drawsAsAsked(page, context, draw, name)) {
      await page.evaluate(stopProgram);
      const difference = await drawingDifference(page);
      check(`${name}: within 1 of the sharp-bilinear scaling of its picture, black around it`, difference === '',
            difference);
    }
    await page.close();
  }
}

// Whether a change of the emulated pixel ratio reaches the page as a
// change of the media query, as a real one does (Chromium's emulation
// tells the page nothing).
async function ratioChangeHeard(browser) {
  const page = await openPage(browser, {width: 100, height: 100, url: 'about:blank'});
  await page.evaluate(`window.heard = false;
    matchMedia('(resolution: 1dppx)').addEventListener('change', () => { window.heard = true; })`);
  await resizePage(page, {width: 100, height: 100, deviceScaleFactor: 2});
  let heard = false;
  try {
    await waitFor(page, 'window.heard', 3000);
    heard = true;
  } catch (error) {
    // Not heard.
  }
  await page.close();
  return heard;
}

// A change of pixel ratio alone, the picture standing still, draws it
// again at the new ratio: in the page and in the index.
async function checkPixelRatioChange(context) {
  const {browser, name: browserName, origin, check} = context;
  if (!(await ratioChangeHeard(browser))) {
    console.log(`[${browserName}] a change of the emulated pixel ratio tells the page nothing; not checked`);
    return;
  }
  for (const draw of ['auto', 'webgl']) {
    const page = await openPage(browser, {width: 700, height: 500});
    await navigate(page, `${origin}/orbelune.html?draw=${draw}`);
    await waitFor(page, 'window.screenFrameCount() > 20', 20000);
    const name = `?draw=${draw} (${(await page.evaluate('window.screenDrawing')).name})`;
    if (await drawsAsAsked(page, context, draw, name)) {
      await page.evaluate(stopProgram);
      for (const ratio of [2, 1.25]) {
        await resizePage(page, {width: 700, height: 500, deviceScaleFactor: ratio});
        await waitFor(page, `window.devicePixelRatio === ${ratio}`, 5000);
        await page.evaluate(tenFrames);
        const difference = await drawingDifference(page);
        check(`${name}: the picture drawn again at ratio ${ratio} after a change of ratio alone`, difference === '',
              difference);
      }
    }
    await page.close();
  }
  const index = await openPage(browser, {width: 1000, height: 500, url: `${origin}/index.html`});
  await waitFor(index, 'document.querySelectorAll("canvas.thumbnail[data-drawn]").length === 3', 10000);
  await resizePage(index, {width: 1000, height: 500, deviceScaleFactor: 2});
  const drawn = 'Array.from(document.querySelectorAll("canvas.thumbnail"), (canvas) => canvas.dataset.drawn)';
  try {
    await waitFor(index, `${drawn}.every((size) => size === "640x480")`, 5000);
  } catch (error) {
    // The check below says what was drawn instead.
  }
  const sizes = await index.evaluate(drawn);
  check('index: the pictures drawn again at ratio 2 after a change of ratio alone',
        sizes.every((size) => size === '640x480'), sizes.join(', '));
  await index.close();
}

// A WebGL2 context that the browser takes away leaves the picture standing
// in the 2D drawing, and the page draws with WebGL2 again once it is
// restored.
async function checkContextLoss(context) {
  const {browser, origin, check} = context;
  const page = await openPage(browser, {width: 700, height: 500});
  await navigate(page, `${origin}/dravento.html?draw=webgl`);
  await waitFor(page, 'window.screenFrameCount() > 20', 20000);
  if (await drawsAsAsked(page, context, 'webgl', 'context loss')) {
    await page.evaluate(stopProgram);
    await page.evaluate(`window.loseContext = document.getElementById('screen').getContext('webgl2')
                             .getExtension('WEBGL_lose_context'); window.loseContext.loseContext()`);
    await waitFor(page, 'window.screenDrawing.name === "scaled"', 5000);
    await page.evaluate(tenFrames);
    const lost = await drawingDifference(page);
    check('a lost WebGL2 context: the picture stands in the 2D drawing', lost === '', lost);
    await page.evaluate('window.loseContext.restoreContext()');
    await waitFor(page, 'window.screenDrawing.name === "webgl"', 5000);
    await page.evaluate(tenFrames);
    const restored = await drawingDifference(page);
    check('a restored WebGL2 context: the picture drawn with WebGL2 again', restored === '', restored);
  }
  await page.close();
}

// A page far larger than any screen keeps its canvas's backing store
// within bounds and the program its pace: over two seconds, at least half
// the frames the display's rate gives (a dead canvas or a drawing that
// outlasts the frames would give far fewer).
async function checkLargePage({browser, origin, check}) {
  const page = await openPage(browser, {width: 10000, height: 7500, deviceScaleFactor: 2});
  await navigate(page, `${origin}/dravento.html`);
  await waitFor(page, 'window.screenFrameCount() > 20', 30000);
  const state = await page.evaluate(`new Promise((resolve) => {
    const frames = window.screenFrameCount(), start = performance.now();
    setTimeout(() => {
      const canvas = document.getElementById('screen');
      resolve({rate: (window.screenFrameCount() - frames) / ((performance.now() - start) / 1000),
               width: canvas.width, height: canvas.height});
    }, 2000);
  })`);
  check('a 20000 x 15000 pixel page: a bounded backing store and the program at its pace',
        state.width <= 4096 && state.height <= 3072 && state.rate >= 59.94 / 2,
        `backing store ${state.width} x ${state.height}, ${state.rate.toFixed(1)} frames a second`);
  await page.close();
}

// A paced program whose every frame outlasts its refresh (the page's clock
// made to leap at every reading) still lets the page run: its timers fire,
// and a key ends it.
async function checkSlowFramesYield({browser, origin, check}) {
  const page = await openPage(browser, {width: 640, height: 480});
  await navigate(page, `${origin}/dravento.html`);
  await waitFor(page, 'window.screenFrameCount() > 2', 10000);
  await page.evaluate(`(() => {
    const now = performance.now.bind(performance);
    let leapt = 0;
    performance.now = () => now() + (leapt += 20);
  })()`);
  const answered = await Promise.race([
    page.evaluate(`new Promise((resolve) => {
      const frames = window.screenFrameCount();
      setTimeout(() => resolve(window.screenFrameCount() - frames), 200);
    })`),
    new Promise((resolve) => setTimeout(() => resolve(null), 20000)),
  ]);
  check('frames late for their refresh: the page\'s timers still run while the program goes on',
        answered !== null && answered > 0, `${answered} frames over a timer's wait`);
  if (answered !== null) {
    await page.keyboard.press('KeyA');
    let status = 'running';
    try {
      await waitFor(page, ended, 20000);
      status = await page.evaluate('window.screenStatus');
    } catch (error) {
      // The check says the run went on.
    }
    check('frames late for their refresh: a key ends the run', status === 0, `status ${status}`);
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

async function reportPacing({browser, name: browserName, origin}) {
  for (const [program, expected] of [['orbelune', 70.09], ['dravento', 59.94]]) {
    const page = await openPage(browser, {width: 640, height: 480});
    await navigate(page, `${origin}/${program}.html`);
    await waitFor(page, 'window.screenFrameCount() > 0', 10000);
    const rate = await page.evaluate(rateExpression);
    console.log(`[${browserName}] pacing: ${program} ran ${rate.frames.toFixed(2)} frames a second ` +
                `(the display's ${expected}); the page drew ${rate.animation.toFixed(2)} animation frames a second`);
    await page.close();
  }
}

// The saved picture of an ended run is the native screenshot's file of the
// same frame count; one saved while a paced run goes on is the PNG of its
// mode's picture as it stands then.
async function checkSave({browser, origin, check}, shots) {
  const page = await openPage(browser, {width: 640, height: 480});
  for (const [program, frames] of [['quellmar', 193], ['dravento', 301], ['orbelune', 300]]) {
    const native = shots[pictureRuns.findIndex(([p, f]) => p === program && f === frames)];
    await navigate(page, `${origin}/${program}.html?frames=${frames}&pace=none`);
    await waitFor(page, ended, 60000);
    const saved = await savedPicture(page);
    check(`${program} after ${frames} frames: the saved picture is the native screenshot, byte for byte`,
          saved.bytes.equals(native.bytes), `${saved.bytes.length} bytes, native ${native.bytes.length}`);
    check(`${program} after ${frames} frames: the picture is offered as ${program}-${frames}.png`,
          saved.name === `${program}-${frames}.png`, saved.name);
  }
  await navigate(page, `${origin}/dravento.html`);
  await waitFor(page, 'window.screenFrameCount() > 2', 10000);
  const running = await savedPicture(page);
  let decoded = null;
  try {
    decoded = readPng(running.bytes);
  } catch (error) {
    decoded = {error: error.message};
  }
  const status = await page.evaluate('window.screenStatus');
  check('a picture saved during a paced run is a 640 x 480 two-entry PNG, and the run goes on',
        decoded.width === 640 && decoded.height === 480 && decoded.palette && decoded.palette.length === 6 &&
            status === 'running', `${JSON.stringify({...decoded, indices: undefined, rgba: undefined})}, ${status}`);
  await page.close();
}

// A failure after the start ends the run with a status that says what
// happened, and the page shows it: the runtime's abort, an error out of the
// program's code, and memory that cannot grow for the larger picture a
// larger window takes (one whose 4:3 area is no whole multiple of the
// picture on either axis, so that the scaled picture is the area's size).
async function checkFailures({browser, origin, check}) {
  const page = await openPage(browser, {width: 640, height: 480});
  const message = 'document.getElementById("message").hidden ? "" : document.getElementById("message").textContent';
  await navigate(page, `${origin}/dravento.html`);
  await waitFor(page, 'window.screenFrameCount() > 2', 10000);
  await page.evaluate('try { abort("stopped by the test"); } catch (error) {}');
  const frames = await page.evaluate('window.screenFrameCount()');
  await page.evaluate(tenFrames);
  const aborted = {status: await page.evaluate('window.screenStatus'), message: await page.evaluate(message),
                   frames: (await page.evaluate('window.screenFrameCount()')) - frames};
  aborted.saveShown = await page.evaluate('document.getElementById("save").hidden === false');
  check('an abort after the start: status "failed: ..." with its reason on the page, no frame after it, ' +
            'nothing to save',
        aborted.status === 'failed: stopped by the test' && aborted.message.includes('stopped by the test') &&
            aborted.frames === 0 && !aborted.saveShown,
        JSON.stringify(aborted));

  // An error out of the program's code, as a trap is, where the program
  // asks for the next animation frame.
  await navigate(page, `${origin}/dravento.html`);
  await waitFor(page, 'window.screenFrameCount() > 2', 10000);
  await page.evaluate('screenPage.askForAnimationFrame = () => { throw new Error("trapped in the test"); }');
  await waitFor(page, ended, 10000).catch(() => {});
  const trapped = {status: await page.evaluate('window.screenStatus'), message: await page.evaluate(message)};
  check('an error out of the running program: status "failed: ..." with its reason on the page',
        trapped.status === 'failed: trapped in the test' && trapped.message.includes('trapped in the test'),
        JSON.stringify(trapped));

  await navigate(page, `${origin}/quellmar.html?draw=scaled`);
  await waitFor(page, 'window.screenFrameCount() > 2', 10000);
  await page.evaluate('WebAssembly.Memory.prototype.grow = () => { throw new RangeError("no more memory"); }');
  await resizePage(page, {width: 1401, height: 1001, deviceScaleFactor: 2});
  await waitFor(page, ended, 10000).catch(() => {});
  const grown = {status: await page.evaluate('window.screenStatus'), message: await page.evaluate(message)};
  check('memory that cannot grow for a larger window: status "failed: out of memory", said on the page',
        grown.status === 'failed: out of memory' && grown.message.includes('out of memory'), JSON.stringify(grown));
  await page.close();
}

// On a touch screen the controls show from the start, as there is no mouse
// to move; a tap on the full-screen control puts the picture in full screen
// and asks for landscape, whose refusal changes nothing, and the run goes
// on; a tap on the picture is a key press that ends a paced run.
async function checkTouch({browser, name: browserName, origin, check}) {
  const page = await browser.newPage();
  try {
    await page.setViewport({width: 800, height: 450, hasTouch: true, isMobile: true});
  } catch (error) {
    console.log(`[${browserName}] no touch emulation (${error.message}); touch not checked`);
    await page.close();
    return;
  }
  await navigate(page, `${origin}/dravento.html`);
  await waitFor(page, 'window.screenFrameCount() > 2', 10000);
  // Firefox's emulation touches without saying that the screen is one.
  const touchScreen = await page.evaluate('navigator.maxTouchPoints > 0 || matchMedia("(any-pointer: coarse)").matches');
  if (touchScreen) {
    check('on a touch screen the controls show while the program runs',
          await page.evaluate('document.getElementById("controls").hidden === false'));
  } else {
    console.log(`[${browserName}] the emulated touch screen has no touch points nor a coarse pointer: ` +
                'the controls shown by the mouse for the tap on them');
    await page.mouse.move(300, 200);
    await page.mouse.move(320, 220);
  }
  await page.evaluate(`window.screen.orientation.lock = (orientation) => {
    window.lockedTo = orientation;
    return Promise.reject(new DOMException('not here', 'NotSupportedError'));
  }`);
  const button = await page.evaluate(`(() => {
    const box = document.getElementById('full-screen').getBoundingClientRect();
    return {x: box.x + box.width / 2, y: box.y + box.height / 2};
  })()`);
  await page.touchscreen.tap(button.x, button.y);
  await waitFor(page, 'document.fullscreenElement !== null', 5000).catch(() => {});
  await page.evaluate(tenFrames);
  const afterButton = await page.evaluate(`({fullScreen: document.fullscreenElement && document.fullscreenElement.id,
                                             lockedTo: window.lockedTo, status: window.screenStatus})`);
  check('a tap on the full-screen control: full screen, landscape asked for, its refusal ignored, the run goes on',
        afterButton.fullScreen === 'stage' && afterButton.lockedTo === 'landscape' && afterButton.status === 'running',
        JSON.stringify(afterButton));
  await page.evaluate('document.fullscreenElement ? document.exitFullscreen() : null');
  await page.touchscreen.tap(400, 225);
  await waitFor(page, ended, 10000).catch(() => {});
  const status = await page.evaluate('window.screenStatus');
  check('a tap on the picture ends a paced run as a key press does', status === 0, `status ${status}`);
  await page.close();
}

// Chromium, which tells, finds each page installable as an app: its
// manifest, icons and service worker will do.
async function checkInstallable({browser, name: browserName, origin, check}) {
  if (browserName !== 'chromium') return;
  const page = await openPage(browser, {width: 640, height: 480});
  for (const name of ['index', ...programs]) {
    await page.goto(`${origin}/${name}.html`);
    await page.evaluate(serviceWorkerReady);
    const session = await page.createCDPSession();
    const {installabilityErrors: errors} = await session.send('Page.getInstallabilityErrors');
    const manifest = await session.send('Page.getAppManifest');
    await session.detach();
    check(`${name}.html is installable as an app, by its manifest`,
          errors.length === 0 && manifest.url === `${origin}/${name}.webmanifest` && manifest.errors.length === 0,
          JSON.stringify({errors, manifest: manifest.url, manifestErrors: manifest.errors}));
  }
  await page.close();
}

// Whether the page has an active service worker within ten seconds, or why
// not.
const serviceWorkerReady = `'serviceWorker' in navigator
  ? Promise.race([navigator.serviceWorker.ready.then(() => 'active'),
                  new Promise((resolve) => setTimeout(() => resolve('none active after 10 s'), 10000))])
  : 'no service workers in this browser'`;

// Waits for the service worker of a page opened once, where the browser has
// them; Chromium must.
async function activeServiceWorker(page, browserName, name, check) {
  const worker = await page.evaluate(serviceWorkerReady);
  if (worker === 'active') return true;
  if (browserName === 'chromium') {
    check(`${name}: a service worker`, false, worker);
  } else {
    console.log(`[${browserName}] ${name}: ${worker}; not checked`);
  }
  return false;
}

// Once a page has been opened, the site runs without a network: that page
// reloaded, a program page not opened before, the index with its pictures;
// one cache holds it. The network goes through puppeteer's offline mode
// where the browser has it, else the server stops.
async function checkOffline({browser, name: browserName, origin, check}, stopServer) {
  const page = await openPage(browser, {width: 640, height: 480});
  await navigate(page, `${origin}/quellmar.html?frames=2&pace=none`);
  await waitFor(page, ended, 10000);
  if (!(await activeServiceWorker(page, browserName, 'offline', check))) {
    await page.close();
    return;
  }
  let offline = 'offline mode';
  try {
    await page.setOfflineMode(true);
  } catch (error) {
    offline = `the server stopped (no offline mode: ${error.message})`;
    await stopServer();
  }
  const ran = [];
  for (const url of ['quellmar.html?frames=2&pace=none', 'orbelune.html?frames=3&pace=none']) {
    try {
      await navigate(page, `${origin}/${url}`);
      await waitFor(page, ended, 10000);
      ran.push(`${url}: ${await page.evaluate('window.screenStatus')} after ${
                   await page.evaluate('window.screenFrameCount()')} frames`);
    } catch (error) {
      ran.push(`${url}: ${error.message}`);
    }
  }
  check(`without a network (${offline}): the page reloaded and a page not opened before run to their ends`,
        ran[0] === 'quellmar.html?frames=2&pace=none: 0 after 2 frames' &&
            ran[1] === 'orbelune.html?frames=3&pace=none: 0 after 3 frames',
        ran.join('; '));
  let drawn = 0;
  try {
    await page.goto(`${origin}/index.html`);
    await waitFor(page, 'document.querySelectorAll("canvas.thumbnail[data-drawn]").length === 3', 10000);
    drawn = 3;
  } catch (error) {
    drawn = await page.evaluate('document.querySelectorAll("canvas.thumbnail[data-drawn]").length').catch(() => 0);
  }
  const caches = await page.evaluate('caches.keys()').catch((error) => [error.message]);
  check('without a network the index shows its three pictures, and one cache of the build holds the site',
        drawn === 3 && caches.length === 1 && /^vga-demos-[0-9a-f]{16}$/.test(caches[0]),
        `${drawn} pictures, caches ${JSON.stringify(caches)}`);
  await page.close();
}

// The service worker's script as a build makes it, for a copy of the site.
function writeServiceWorker(site) {
  childProcess.execFileSync('cmake', [`-DSITE=${site}`, `-DTEMPLATE=${path.join(sourceDirectory, 'web', 'service_worker.js')}`,
                                      '-P', path.join(sourceDirectory, 'web', 'service_worker.cmake')]);
}

const updateServiceWorker = `navigator.serviceWorker.getRegistration().then(async (registration) => {
  await registration.update();
  const installing = registration.installing;
  if (!installing) return;
  await new Promise((resolve) => installing.addEventListener('statechange', () => {
    if (installing.state !== 'installing') resolve();
  }));
})`;

// A new build of a site already kept takes the old one's place on a later
// visit, once no page of the old build is open, and the old cache goes: a
// copy of the site whose page is changed, with the service worker the build
// would make for it.
async function checkNewBuild({browser, name: browserName, check}) {
  const copy = fs.mkdtempSync(path.join(os.tmpdir(), 'site-copy-'));
  fs.cpSync(siteDirectory, copy, {recursive: true});
  const {server, origin} = await serveFolder(copy);
  const title = 'document.title';
  const cacheNames = 'caches.keys()';
  try {
    const first = await openPage(browser, {width: 640, height: 480, url: `${origin}/quellmar.html?frames=2&pace=none`});
    const active = await activeServiceWorker(first, browserName, 'a new build', check);
    const before = active ? await first.evaluate(cacheNames) : [];
    await first.close();
    if (!active) return;
    const page = path.join(copy, 'quellmar.html');
    fs.writeFileSync(page, fs.readFileSync(page, 'utf8').replace('<title>quellmar</title>', '<title>quellmar, rebuilt</title>'));
    writeServiceWorker(copy);
    let seen = {};
    for (let visit = 0; visit < 10 && seen.title !== 'quellmar, rebuilt'; ++visit) {
      const later = await openPage(browser, {width: 640, height: 480, url: `${origin}/quellmar.html?frames=2&pace=none`});
      await waitFor(later, 'window.screenStatus !== undefined', 10000);
      await later.evaluate(serviceWorkerReady);
      // What a browser does on its own at some visit: looks for a new
      // script, which then installs beside the old one.
      await later.evaluate(updateServiceWorker);
      seen = {visit, title: await later.evaluate(title), caches: await later.evaluate(cacheNames)};
      await later.close();
      await new Promise((resolve) => setTimeout(resolve, 200));
    }
    check('a new build is served on a later visit, from one new cache that replaced the old',
          seen.title === 'quellmar, rebuilt' && before.length === 1 && seen.caches.length === 1 &&
              seen.caches[0] !== before[0],
          `before ${JSON.stringify(before)}, then ${JSON.stringify(seen)}`);
  } finally {
    server.close();
    server.closeAllConnections();
    fs.rmSync(copy, {recursive: true, force: true});
  }
}

async function testBrowser(name, origin, missing, shots, stopServer) {
  const browser = await launchBrowser(name);
  console.log(`[${name}] ${await browser.version()}`);
  const context = {browser, name, origin, check: checker(name)};
  try {
    await checkPictures(context, shots);
    await checkSave(context, shots);
    await checkFailures(context);
    await checkKeys(context);
    await checkBadSettings(context);
    await checkAspect(context);
    await checkDrawing(context);
    await checkDrawnOnChange(context);
    await checkControls(context);
    await checkPixelRatioChange(context);
    await checkContextLoss(context);
    await checkLargePage(context);
    await checkSlowFramesYield(context);
    await checkIndex(context);
    await checkIcons(context, missing);
    await checkFilePage(context);
    await checkTouch(context);
    await checkInstallable(context);
    await reportPacing(context);
    await checkNewBuild(context);
    // Last: it may stop the server.
    await checkOffline(context, stopServer);
  } finally {
    await browser.close();
  }
}

// A browser that stops answering fails the test instead of holding it up.
setTimeout(() => {
  console.error('the page checks took longer than fifteen minutes');
  process.exit(1);
}, 900000).unref();

(async () => {
  const shots = await nativeShots();
  for (const name of chosenBrowsers) {
    // Each browser has a server of its own, so that the files one asks
    // for and misses are its own.
    const {server, origin, missing} = await serveFolder(siteDirectory);
    const stopServer = () => {
      server.closeAllConnections();
      return new Promise((resolve) => server.close(resolve));
    };
    try {
      await testBrowser(name, origin, missing, shots, stopServer);
    } finally {
      if (server.listening) server.close();
    }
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
