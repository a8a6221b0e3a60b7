// What drawing the picture costs a paced page: the whole browser's share of
// a core (every process it started, from /proc) over a span of seconds,
// for each program at 1280 x 960 CSS pixels, at each device pixel ratio and
// each ?draw= value asked for, against the same page with ?draw=none.
// With --floor, each program's page against the floor instead, in rounds
// (bench/web_floor.js): the same canvas changed whole at every animation
// frame, and changed only in the boxes that dravento's page changed, as
// recorded from it at the same size and ratio first.
// Usage: node bench/web_drawing.js SITE_DIRECTORY [options]
//   --browsers=chromium,firefox  --ratios=1,2  --draws=auto,none  --seconds=10
//   --programs=quellmar,dravento,orbelune  --floor  --rounds=3
// A site whose page has no ?draw= (an older build) draws at every value.
'use strict';

const fs = require('fs');
const path = require('path');
const {launchBrowser, openPage} = require('../tests/web/browsers.js');
const {serveFolder} = require('../tests/web/static_server.js');

const site = path.resolve(process.argv[2] || 'build-web/site');
const options = Object.fromEntries(process.argv.slice(3).map((argument) => {
  const [name, value] = argument.replace(/^--/, '').split('=');
  return [name, value];
}));
const list = (name, fallback) => (options[name] || fallback).split(',');
const browsers = list('browsers', 'chromium,firefox');
const ratios = list('ratios', '1,2').map(Number);
const draws = list('draws', 'auto,none');
const programs = list('programs', 'quellmar,dravento,orbelune');
const seconds = Number(options.seconds || 10);
const floor = 'floor' in options;
const rounds = Number(options.rounds || 3);
const size = {width: 1280, height: 960};
const clockTicks = 100;

// Every process below the given one, with its command line.
function processTree(root) {
  const parents = new Map();
  for (const name of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${name}/stat`, 'latin1');
      parents.set(Number(name), Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]));
    } catch (error) {
      // The process ended while the list was read.
    }
  }
  const tree = [root];
  for (let i = 0; i < tree.length; ++i) {
    for (const [pid, parent] of parents) if (parent === tree[i]) tree.push(pid);
  }
  return tree;
}

// The kind of a browser process: Chromium's --type, Firefox's last
// argument of a content process, else the browser itself.
function kindOf(pid) {
  // Chromium rewrites its children's command lines as one string.
  const line = fs.readFileSync(`/proc/${pid}/cmdline`, 'latin1').split(/[\0 ]/).filter(Boolean);
  const type = line.find((argument) => argument.startsWith('--type='));
  if (type) return type.slice(7);
  if (line.includes('-contentproc')) return line[line.length - 1];
  return 'browser';
}

// CPU seconds so far of every process of the browser, by kind: its own
// time and that of its children that have ended.
function browserCpu(root) {
  const byKind = {};
  for (const pid of processTree(root)) {
    try {
      const stat = fs.readFileSync(`/proc/${pid}/stat`, 'latin1');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      const ticks = Number(fields[11]) + Number(fields[12]) + Number(fields[13]) + Number(fields[14]);
      const kind = kindOf(pid);
      byKind[kind] = (byKind[kind] || 0) + ticks / clockTicks;
    } catch (error) {
      // The process ended while the tree was read.
    }
  }
  return byKind;
}

function shareSince(before, after) {
  const kinds = {};
  let total = 0;
  for (const kind of Object.keys(after)) {
    const share = (100 * (after[kind] - (before[kind] || 0))) / seconds;
    kinds[kind] = share;
    total += share;
  }
  return {total, kinds};
}

// The browser's share over the span on a page opened at the URL, once it
// has drawn 30 frames, with its frames a second; `frames` is the
// expression for the page's frame count, `begin` one run first.
async function measureOn(browser, ratio, url, {frames: framesExpression, begin, state: stateExpression}) {
  const page = await openPage(browser, {...size, deviceScaleFactor: ratio});
  try {
    await page.goto(url);
    if (begin) await page.evaluate(begin);
    await page.waitForFunction(`${framesExpression} > 30`, {timeout: 20000, polling: 50});
    const root = browser.process().pid;
    const frames = await page.evaluate(framesExpression);
    const before = browserCpu(root);
    await new Promise((resolve) => setTimeout(resolve, seconds * 1000));
    const after = browserCpu(root);
    const state = await page.evaluate(`({frames: ${framesExpression}, more: ${stateExpression || '{}'}})`);
    return {...shareSince(before, after), rate: (state.frames - frames) / seconds, ...state.more};
  } finally {
    await page.close();
  }
}

function measure(browser, origin, program, ratio, draw) {
  return measureOn(browser, ratio, `${origin}/${program}.html?draw=${draw}`, {
    frames: '(window.screenFrameCount ? window.screenFrameCount() : 0)',
    state: `{status: window.screenStatus,
             drawing: window.screenDrawing ? window.screenDrawing.name : 'old page'}`,
  });
}

function measureFloor(browser, floorOrigin, ratio, boxes) {
  return measureOn(browser, ratio, `${floorOrigin}/web_floor.html`, {
    frames: '(window.floorFrames || 0)', begin: `window.startFloor(${JSON.stringify(boxes)})`,
  });
}

// The boxes of the 4:3 area, in its device pixels, that dravento's page
// draws at each animation frame over a few seconds.
async function draventoBoxes(browser, origin, ratio) {
  const page = await openPage(browser, {...size, deviceScaleFactor: ratio});
  try {
    await page.goto(`${origin}/dravento.html`);
    await page.waitForFunction('window.screenFrameCount && window.screenFrameCount() > 30', {timeout: 20000,
                                                                                           polling: 50});
    return await page.evaluate(`new Promise((resolve) => {
      const drawing = screenPage.drawing, frames = [];
      let boxes = [];
      const record = (picture) => {
        const area = picture.area, across = area.width / picture.width, down = area.height / picture.height;
        const x = Math.floor(picture.box.x * across), y = Math.floor(picture.box.y * down);
        boxes.push({x, y, width: Math.min(area.width, Math.ceil((picture.box.x + picture.box.width) * across)) - x,
                    height: Math.min(area.height, Math.ceil((picture.box.y + picture.box.height) * down)) - y});
      };
      for (const name of ['showPixels', 'showEntries']) {
        const show = drawing[name];
        drawing[name] = (picture) => { record(picture); show(picture); };
      }
      const frame = () => {
        if (boxes.length) frames.push(boxes);
        boxes = [];
        requestAnimationFrame(frame);
      };
      requestAnimationFrame(frame);
      setTimeout(() => resolve(frames), 5000);
    })`);
  } finally {
    await page.close();
  }
}

const mean = (values) => values.reduce((sum, value) => sum + value, 0) / values.length;

// Rounds of the floors and the pages, one after another, so that a
// change in the machine's load touches them alike.
async function compareWithFloor(browser, name, origin, floorOrigin) {
  for (const ratio of ratios) {
    const boxes = await draventoBoxes(browser, origin, ratio);
    const totals = {};
    const note = (key, result) => (totals[key] = totals[key] || []).push(result.total);
    for (let round = 1; round <= rounds; ++round) {
      const whole = await measureFloor(browser, floorOrigin, ratio, null);
      note('floor', whole);
      console.log(`  ${name} ratio ${ratio} round ${round} floor, whole picture: ${describe(whole)}, ` +
                  `${whole.rate.toFixed(1)} frames a second`);
      const changed = await measureFloor(browser, floorOrigin, ratio, boxes);
      note('boxes', changed);
      console.log(`  ${name} ratio ${ratio} round ${round} floor, dravento's boxes: ${describe(changed)}, ` +
                  `${changed.rate.toFixed(1)} frames a second`);
      for (const program of programs) {
        const result = await measure(browser, origin, program, ratio, 'auto');
        note(program, result);
        const ended = result.status === 'running' ? '' : `, ended (${result.status})`;
        console.log(`  ${name} ratio ${ratio} round ${round} ${program} (${result.drawing}): ${describe(result)}, ` +
                    `${result.rate.toFixed(1)} frames a second${ended}`);
      }
    }
    const floorMean = mean(totals.floor);
    console.log(`  ${name} ratio ${ratio} mean of ${rounds}: floor ${floorMean.toFixed(1)} %, dravento's boxes ` +
                `${mean(totals.boxes).toFixed(1)} %` +
                programs.map((program) => `, ${program} ${mean(totals[program]).toFixed(1)} % ` +
                                          `(${(mean(totals[program]) / floorMean).toFixed(2)} times the floor)`)
                    .join(''));
  }
}

function describe({total, kinds}) {
  const parts = Object.entries(kinds).filter(([, share]) => share >= 0.05)
                      .sort((a, b) => b[1] - a[1]).map(([kind, share]) => `${kind} ${share.toFixed(1)}`);
  return `${total.toFixed(1)} % (${parts.join(', ')})`;
}

(async () => {
  const {server, origin} = await serveFolder(site);
  const floorServer = await serveFolder(__dirname);
  try {
    for (const name of browsers) {
      const browser = await launchBrowser(name);
      try {
        // What a browser does once started is over before measuring.
        await new Promise((resolve) => setTimeout(resolve, 3000));
        console.log(`drawing's CPU share: ${await browser.version()}, 1280 x 960, ${seconds} s paced`);
        if (floor) {
          await compareWithFloor(browser, name, origin, floorServer.origin);
          continue;
        }
        for (const ratio of ratios) {
          for (const program of programs) {
            const results = {};
            for (const draw of draws) {
              results[draw] = await measure(browser, origin, program, ratio, draw);
              const result = results[draw];
              const ended = result.status === 'running' ? '' : `, ended (${result.status})`;
              console.log(`  ${name} ratio ${ratio} ${program} ?draw=${draw} (${result.drawing}): ` +
                          `${describe(result)}, ${result.rate.toFixed(1)} frames a second${ended}`);
            }
            if (results.none) {
              for (const draw of draws.filter((value) => value !== 'none')) {
                console.log(`  ${name} ratio ${ratio} ${program} ?draw=${draw} against ?draw=none: ` +
                            `${(results[draw].total / results.none.total).toFixed(2)} times`);
              }
            }
          }
        }
      } finally {
        await browser.close();
      }
    }
  } finally {
    server.close();
    floorServer.server.close();
  }
})().catch((error) => {
  console.error(error);
  process.exit(1);
});
