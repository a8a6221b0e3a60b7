// The examples' pages in headless Chromium and Firefox ESR: after the 40
// frames that their native builds are checked at, each page ends with status
// 0, its picture and palette are its committed picture examples/NAME.png,
// and the picture it saves is that file byte for byte. Each page names the
// default icons under its own name and asks for nothing the site lacks; the
// index lists the three demos only, and the service worker keeps every file
// of the site, the examples' with the rest.
// Usage: node examples_test.js SITE_DIRECTORY [BROWSER...]
'use strict';

const fs = require('fs');
const path = require('path');
const {browserNames, launchBrowser, openPage} = require('./browsers.js');
const {ended, endedPicture, navigate, pictureDifference, savedPicture, waitFor} = require('./page_pictures.js');
const {readPng} = require('./png.js');
const {serveFolder} = require('./static_server.js');

const siteDirectory = path.resolve(process.argv[2]);
const chosenBrowsers = process.argv.length > 3 ? process.argv.slice(3) : browserNames;
const sourceDirectory = path.resolve(__dirname, '..', '..');
const examples = ['wave', 'rings'];
const frames = 40;
const failures = [];

function checker(browserName) {
  return (name, passed, detail = '') => {
    console.log(`${passed ? 'ok  ' : 'FAIL'} [${browserName}] ${name}${detail ? ': ' + detail : ''}`);
    if (!passed) failures.push(`[${browserName}] ${name}`);
  };
}

async function checkPictures({browser, origin, check}) {
  const page = await openPage(browser, {width: 640, height: 480});
  for (const name of examples) {
    const committed = fs.readFileSync(path.join(sourceDirectory, 'examples', `${name}.png`));
    await navigate(page, `${origin}/${name}.html?frames=${frames}&pace=none`);
    await waitFor(page, ended, 60000);
    const picture = await endedPicture(page);
    check(`${name} after ${frames} frames ends with status 0`, picture.status === 0, `${picture.status}`);
    check(`${name}: the frame count after the end is ${frames}`, picture.frames === frames, `${picture.frames}`);
    const difference = pictureDifference(picture, readPng(committed));
    check(`${name}: picture and palette equal examples/${name}.png`, difference === '', difference);
    const saved = await savedPicture(page);
    check(`${name}: the saved picture is examples/${name}.png, byte for byte`, saved.bytes.equals(committed),
          `${saved.bytes.length} bytes, committed ${committed.length}`);
  }
  await page.close();
}

// The icons a page names, fetched by the page, each with the bytes of the
// default icon of its size.
async function checkIcons({browser, origin, check}, missing) {
  const page = await openPage(browser, {width: 640, height: 480});
  for (const name of examples) {
    await page.goto(`${origin}/${name}.html`);
    const icons = await page.evaluate(`Promise.all(Array.from(document.querySelectorAll('link[rel="icon"]'),
      async (link) => {
        const response = await fetch(link.href);
        const bytes = new Uint8Array(await response.arrayBuffer());
        let text = '';
        for (const byte of bytes) text += String.fromCharCode(byte);
        return {href: link.getAttribute('href'), sizes: link.getAttribute('sizes'), status: response.status,
                bytes: btoa(text)};
      }))`);
    const good = icons.length > 0 && icons.every((icon) => {
      const size = /^(\d+)x\1$/.exec(icon.sizes || '');
      if (!size || icon.status !== 200 || icon.href !== `${name}-${size[1]}.png`) return false;
      const own = fs.readFileSync(path.join(sourceDirectory, 'web', 'icons', `default-${size[1]}.png`));
      return Buffer.from(icon.bytes, 'base64').equals(own);
    });
    check(`${name}.html names the default icons as its own, which load`, good,
          JSON.stringify(icons.map(({bytes, ...icon}) => icon)));
  }
  await page.close();
  check('no example page asked for a file the site lacks', missing.length === 0, missing.join(', '));
}

async function checkIndex({browser, origin, check}) {
  const page = await openPage(browser, {width: 640, height: 480, url: `${origin}/index.html`});
  const links = await page.evaluate('Array.from(document.querySelectorAll("a[href]"), (link) => link.getAttribute("href"))');
  check('the index links to the three demos alone',
        JSON.stringify(links) === JSON.stringify(['quellmar.html', 'dravento.html', 'orbelune.html']),
        JSON.stringify(links));
  await page.close();
}

function checkServiceWorker(check) {
  const script = fs.readFileSync(path.join(siteDirectory, 'service-worker.js'), 'utf8');
  const listed = /const siteFiles = \[(.*)\];/.exec(script);
  const kept = listed ? listed[1].split(', ').map((name) => name.replace(/^'|'$/g, '')) : [];
  const files = fs.readdirSync(siteDirectory).filter((name) => name !== 'service-worker.js').sort();
  check('the service worker keeps every file of the site, the examples\' too, and nothing else',
        JSON.stringify(kept) === JSON.stringify(files) && examples.every((name) => kept.includes(`${name}.wasm`)),
        `kept ${kept.length}, site ${files.length}`);
}

setTimeout(() => {
  console.error('the example page checks took longer than five minutes');
  process.exit(1);
}, 300000).unref();

(async () => {
  checkServiceWorker(checker('site'));
  for (const name of chosenBrowsers) {
    const {server, origin, missing} = await serveFolder(siteDirectory);
    const browser = await launchBrowser(name);
    console.log(`[${name}] ${await browser.version()}`);
    const context = {browser, name, origin, check: checker(name)};
    try {
      await checkPictures(context);
      await checkIcons(context, missing);
      await checkIndex(context);
    } finally {
      await browser.close();
      server.close();
    }
  }
  if (failures.length) {
    console.log(`${failures.length} check(s) failed`);
    process.exit(1);
  }
  console.log('all example page checks passed');
})().catch((error) => {
  console.error(error);
  process.exit(1);
});
