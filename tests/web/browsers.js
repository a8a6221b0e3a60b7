// Starts one of the browsers the pages are tried in, headless and with a new
// empty profile, through puppeteer-core (which downloads no browser): Debian's
// Chromium over its DevTools protocol, Debian's Firefox ESR over WebDriver
// BiDi. What the page tests and the web benchmark share.
'use strict';

const fs = require('fs');
const path = require('path');
const puppeteer = require('puppeteer-core');

// Chromium with no graphics processor, nothing fetched in the background and
// no first-run screens; its sandbox refuses to run as root. These flags
// alone: puppeteer's own (no timer throttling, automation mode) would make
// the pages run otherwise than in a user's browser.
function chromiumFlags() {
  const flags = ['--headless=new', '--disable-gpu', '--no-first-run', '--disable-background-networking',
                 '--disable-component-update', '--disable-sync', '--hide-scrollbars', '--mute-audio',
                 // Containers often have a small /dev/shm.
                 '--disable-dev-shm-usage'];
  if (process.getuid && process.getuid() === 0) flags.unshift('--no-sandbox');
  return flags;
}

// Each browser's executable, the environment variable that replaces it, and
// how puppeteer-core starts it. Puppeteer's new profile for Firefox already
// turns off updates, telemetry and the first-run pages.
const launchers = {
  chromium: {
    executable: process.env.CHROMIUM || 'chromium',
    options: () => ({browser: 'chrome', pipe: true, ignoreDefaultArgs: true, args: chromiumFlags()}),
  },
  firefox: {
    executable: process.env.FIREFOX || 'firefox-esr',
    options: () => ({browser: 'firefox', protocol: 'webDriverBiDi'}),
  },
};

const browserNames = Object.keys(launchers);

// Resolves to a puppeteer Browser; browser.close() ends it and removes its
// profile.
async function launchBrowser(name) {
  const launcher = launchers[name];
  if (!launcher) throw new Error(`no browser called ${name}; one of ${browserNames.join(', ')}`);
  const executablePath = await whichExecutable(launcher.executable);
  // A loaded machine can take a while to start a browser.
  return puppeteer.launch({...launcher.options(), executablePath, headless: true, timeout: 60000});
}

// A name without a slash is looked up on PATH, as a shell would.
async function whichExecutable(name) {
  if (name.includes('/')) return name;
  for (const folder of (process.env.PATH || '').split(path.delimiter)) {
    const candidate = path.join(folder || '.', name);
    try {
      fs.accessSync(candidate, fs.constants.X_OK);
      return candidate;
    } catch (error) {
      // Not in this folder.
    }
  }
  throw new Error(`${name} is not installed (not found on PATH)`);
}

// Sizes a tab in CSS pixels at a device pixel ratio. The driver also sets
// the screen's orientation, a command that Firefox ESR versions before 153
// lack; there the size alone is set through the tab's own protocol.
async function resizePage(page, {width, height, deviceScaleFactor = 1}) {
  try {
    await page.setViewport({width, height, deviceScaleFactor});
  } catch (error) {
    if (!/unknown command|unsupported operation/.test(error.message)) throw error;
    await page.mainFrame().browsingContext.setViewport({viewport: {width, height}, devicePixelRatio: deviceScaleFactor});
  }
}

// A new tab of the given size in CSS pixels and device pixel ratio, loaded
// with the URL when one is given. Resolves to a puppeteer Page.
async function openPage(browser, {width, height, deviceScaleFactor = 1, url} = {}) {
  const page = await browser.newPage();
  await resizePage(page, {width, height, deviceScaleFactor});
  if (url) await page.goto(url);
  return page;
}

module.exports = {browserNames, launchBrowser, openPage, resizePage};
