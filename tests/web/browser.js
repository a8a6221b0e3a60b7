// Headless Chromium driven through the DevTools protocol on a pipe (JSON
// messages ending in NUL on descriptors 3 and 4), a static file server that
// sends no special headers, and a PNG reader: what the page tests and the
// web benchmark share. Needs nothing beyond Node and Chromium.
'use strict';

const childProcess = require('child_process');
const fs = require('fs');
const http = require('http');
const os = require('os');
const path = require('path');
const zlib = require('zlib');

const contentTypes = {
  '.html': 'text/html',
  '.js': 'text/javascript',
  '.wasm': 'application/wasm',
  '.png': 'image/png',
};

// Serves a folder on 127.0.0.1 at a free port; resolves to {server, origin}.
function serveFolder(folder) {
  const server = http.createServer((request, response) => {
    const name = decodeURIComponent(new URL(request.url, 'http://localhost').pathname);
    const file = path.join(folder, path.normalize(name === '/' ? '/index.html' : name));
    if (!file.startsWith(folder + path.sep)) {
      response.writeHead(403).end();
      return;
    }
    fs.readFile(file, (error, bytes) => {
      if (error) {
        response.writeHead(404).end();
        return;
      }
      response.writeHead(200, {'Content-Type': contentTypes[path.extname(file)] || 'application/octet-stream'});
      response.end(bytes);
    });
  });
  return new Promise((resolve) => {
    server.listen(0, '127.0.0.1', () => resolve({server, origin: `http://127.0.0.1:${server.address().port}`}));
  });
}

// One browser with its protocol connection.
class Browser {
  static async launch() {
    const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'chromium-profile-'));
    const flags = ['--headless=new', '--remote-debugging-pipe', '--disable-gpu', '--no-first-run',
                   '--disable-background-networking', '--disable-component-update', '--disable-sync',
                   // Containers often have a small /dev/shm.
                   '--disable-dev-shm-usage',
                   `--user-data-dir=${profile}`, 'about:blank'];
    if (process.getuid && process.getuid() === 0) flags.unshift('--no-sandbox');
    const child = childProcess.spawn(process.env.CHROMIUM || 'chromium', flags,
                                     {stdio: ['ignore', 'ignore', 'pipe', 'pipe', 'pipe']});
    const browser = new Browser(child, profile);
    await browser.send('Target.setDiscoverTargets', {discover: false});
    return browser;
  }

  constructor(child, profile) {
    this.child = child;
    this.profile = profile;
    this.nextId = 1;
    this.pending = new Map();
    this.stderr = '';
    child.stderr.on('data', (chunk) => { this.stderr += chunk; });
    let buffered = '';
    child.stdio[4].on('data', (chunk) => {
      buffered += chunk.toString('utf8');
      let end;
      while ((end = buffered.indexOf('\0')) >= 0) {
        this.receive(JSON.parse(buffered.slice(0, end)));
        buffered = buffered.slice(end + 1);
      }
    });
    this.exited = new Promise((resolve) => child.on('exit', resolve));
    this.exited.then(() => {
      for (const {reject} of this.pending.values()) reject(new Error(`chromium exited: ${this.stderr}`));
      this.pending.clear();
    });
  }

  receive(message) {
    if (message.id === undefined || !this.pending.has(message.id)) return;
    const {resolve, reject, method} = this.pending.get(message.id);
    this.pending.delete(message.id);
    if (message.error) {
      reject(new Error(`${method}: ${message.error.message}`));
    } else {
      resolve(message.result);
    }
  }

  send(method, params = {}, sessionId = undefined) {
    const id = this.nextId++;
    const message = {id, method, params};
    if (sessionId) message.sessionId = sessionId;
    return new Promise((resolve, reject) => {
      this.pending.set(id, {resolve, reject, method});
      this.child.stdio[3].write(JSON.stringify(message) + '\0');
    });
  }

  // A new tab of the given size in CSS pixels, with its session.
  async openPage(width, height) {
    const {targetId} = await this.send('Target.createTarget', {url: 'about:blank'});
    const {sessionId} = await this.send('Target.attachToTarget', {targetId, flatten: true});
    const page = new Page(this, targetId, sessionId);
    await page.send('Page.enable');
    await page.send('Emulation.setDeviceMetricsOverride', {width, height, deviceScaleFactor: 1, mobile: false});
    return page;
  }

  async close() {
    try {
      await Promise.race([this.send('Browser.close'), this.exited]);
    } catch (error) {
      this.child.kill();
    }
    await this.exited;
    fs.rmSync(this.profile, {recursive: true, force: true});
  }
}

class Page {
  constructor(browser, targetId, sessionId) {
    this.browser = browser;
    this.targetId = targetId;
    this.sessionId = sessionId;
  }

  send(method, params = {}) { return this.browser.send(method, params, this.sessionId); }

  // Loads a page and waits until its scripts have started.
  async navigate(url) {
    await this.send('Page.navigate', {url});
    await this.waitFor(`location.href === ${JSON.stringify(url)} && window.screenStatus !== undefined`, 10000);
  }

  // The value of an expression, awaited when it is a promise.
  async evaluate(expression) {
    const {result, exceptionDetails} = await this.send('Runtime.evaluate',
                                                       {expression, returnByValue: true, awaitPromise: true});
    if (exceptionDetails) throw new Error(`${expression}: ${exceptionDetails.exception?.description || exceptionDetails.text}`);
    return result.value;
  }

  // Waits until the expression is true, checking every 50 ms.
  async waitFor(expression, timeoutMs) {
    const deadline = Date.now() + timeoutMs;
    for (;;) {
      if (await this.evaluate(expression)) return;
      if (Date.now() > deadline) throw new Error(`timed out waiting for ${expression}`);
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
  }

  // A key pressed and released, as the keyboard would send it.
  async pressKey(key) {
    const event = {code: key.code, key: key.key, modifiers: key.modifiers || 0,
                   windowsVirtualKeyCode: key.keyCode || 0, text: key.text, unmodifiedText: key.text};
    await this.send('Input.dispatchKeyEvent', {...event, type: key.text ? 'keyDown' : 'rawKeyDown'});
    await this.send('Input.dispatchKeyEvent', {...event, type: 'keyUp', text: undefined, unmodifiedText: undefined});
  }

  // The page as a picture: {width, height, rgba}.
  async screenshot() {
    const {data} = await this.send('Page.captureScreenshot', {format: 'png'});
    return readPng(Buffer.from(data, 'base64'));
  }

  async close() { await this.browser.send('Target.closeTarget', {targetId: this.targetId}); }
}

// Decodes the PNGs these tests meet: 8-bit RGB or RGBA, or indexed with 1 or
// 8 bits a pixel. Gives {width, height, rgba} for colour pictures and
// {width, height, indices, palette} (8-bit components) for indexed ones.
function readPng(bytes) {
  let offset = 8;
  let header;
  let palette = null;
  const data = [];
  while (offset < bytes.length) {
    const length = bytes.readUInt32BE(offset);
    const type = bytes.toString('latin1', offset + 4, offset + 8);
    const body = bytes.subarray(offset + 8, offset + 8 + length);
    if (type === 'IHDR') {
      header = {width: body.readUInt32BE(0), height: body.readUInt32BE(4), depth: body[8], colour: body[9],
                interlace: body[12]};
    } else if (type === 'PLTE') {
      palette = Uint8Array.from(body);
    } else if (type === 'IDAT') {
      data.push(body);
    }
    offset += 12 + length;
  }
  const channels = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}[header.colour];
  if (header.interlace !== 0 || (header.colour !== 3 && header.depth !== 8)) throw new Error('unsupported PNG');
  const bitsPerPixel = channels * header.depth;
  const rowBytes = Math.ceil(header.width * bitsPerPixel / 8);
  const step = Math.max(1, bitsPerPixel / 8);
  const raw = zlib.inflateSync(Buffer.concat(data));
  const rows = Buffer.alloc(rowBytes * header.height);
  for (let y = 0; y < header.height; ++y) {
    const filter = raw[y * (rowBytes + 1)];
    const line = raw.subarray(y * (rowBytes + 1) + 1, (y + 1) * (rowBytes + 1));
    for (let x = 0; x < rowBytes; ++x) {
      const left = x >= step ? rows[y * rowBytes + x - step] : 0;
      const up = y > 0 ? rows[(y - 1) * rowBytes + x] : 0;
      const upLeft = y > 0 && x >= step ? rows[(y - 1) * rowBytes + x - step] : 0;
      let predicted = 0;
      if (filter === 1) predicted = left;
      else if (filter === 2) predicted = up;
      else if (filter === 3) predicted = (left + up) >> 1;
      else if (filter === 4) {
        const estimate = left + up - upLeft;
        const [a, b, c] = [Math.abs(estimate - left), Math.abs(estimate - up), Math.abs(estimate - upLeft)];
        predicted = a <= b && a <= c ? left : b <= c ? up : upLeft;
      }
      rows[y * rowBytes + x] = (line[x] + predicted) & 255;
    }
  }
  const {width, height} = header;
  if (header.colour === 3) {
    const indices = new Uint8Array(width * height);
    for (let y = 0; y < height; ++y) {
      for (let x = 0; x < width; ++x) {
        const bit = x * header.depth;
        const byte = rows[y * rowBytes + (bit >> 3)];
        indices[y * width + x] = header.depth === 8 ? byte : (byte >> (8 - header.depth - (bit & 7))) & ((1 << header.depth) - 1);
      }
    }
    return {width, height, indices, palette};
  }
  const rgba = new Uint8Array(width * height * 4);
  for (let i = 0; i < width * height; ++i) {
    for (let c = 0; c < 3; ++c) rgba[i * 4 + c] = rows[i * channels + c];
    rgba[i * 4 + 3] = channels === 4 ? rows[i * channels + 3] : 255;
  }
  return {width, height, rgba};
}

// The page's screenPicture() once the run has ended, with its status.
const endedPictureExpression = `(() => {
  const picture = window.screenPicture();
  let pixels = '';
  for (let i = 0; i < picture.pixels.length; i += 8192) {
    pixels += String.fromCharCode.apply(null, picture.pixels.subarray(i, i + 8192));
  }
  return {status: window.screenStatus, width: picture.width, height: picture.height,
          pixels: btoa(pixels), palette: Array.from(picture.palette)};
})()`;

async function endedPicture(page) {
  const value = await page.evaluate(endedPictureExpression);
  return {...value, pixels: Uint8Array.from(Buffer.from(value.pixels, 'base64'))};
}

module.exports = {Browser, serveFolder, readPng, endedPicture};
