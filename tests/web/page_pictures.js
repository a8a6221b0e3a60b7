// What a program's page drew and saved, read back for the page tests: its
// run waited for, its picture and palette as the screen holds them, the PNG
// its save control hands over, and where a picture differs from a
// screenshot.
'use strict';

// True once the page's run has ended, however.
const ended = 'window.screenStatus !== undefined && window.screenStatus !== "running"';

async function waitFor(page, expression, timeoutMs) {
  await page.waitForFunction(expression, {timeout: timeoutMs, polling: 50});
}

// Loads a program's page and waits until its scripts have started.
async function navigate(page, url) {
  await page.goto(url);
  await waitFor(page, 'window.screenStatus !== undefined', 10000);
}

// The page's screenPicture() once the run has ended, with its status and
// frame count; the pixels travel as base64, far smaller than an array.
const endedPictureExpression = `(() => {
  const picture = window.screenPicture();
  let pixels = '';
  for (let i = 0; i < picture.pixels.length; i += 8192) {
    pixels += String.fromCharCode.apply(null, picture.pixels.subarray(i, i + 8192));
  }
  return {status: window.screenStatus, frames: window.screenFrameCount(), width: picture.width,
          height: picture.height, pixels: btoa(pixels), palette: Array.from(picture.palette)};
})()`;

async function endedPicture(page) {
  const value = await page.evaluate(endedPictureExpression);
  return {...value, pixels: Uint8Array.from(Buffer.from(value.pixels, 'base64'))};
}

// Where the page's picture first differs from a screenshot (as png.js reads
// it), '' if nowhere: the page's palette is 6-bit, the screenshot's 8-bit.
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

// The PNG file the page's save control hands over, as a Buffer, with the
// name it is offered under; the test keeps the browser from downloading it.
async function savedPicture(page) {
  const saved = await page.evaluate(`new Promise((resolve, reject) => {
    const link = document.getElementById('save');
    const keep = (event) => {
      window.removeEventListener('click', keep);
      event.preventDefault();
      if (!link.href.startsWith('blob:')) {
        resolve({name: link.download, bytes: ''});
        return;
      }
      fetch(link.href).then((response) => response.arrayBuffer()).then((buffer) => {
        const bytes = new Uint8Array(buffer);
        let text = '';
        for (let i = 0; i < bytes.length; i += 8192) text += String.fromCharCode.apply(null, bytes.subarray(i, i + 8192));
        resolve({name: link.download, bytes: btoa(text)});
      }, reject);
    };
    window.addEventListener('click', keep);
    link.removeAttribute('href');
    link.click();
  })`);
  return {name: saved.name, bytes: Buffer.from(saved.bytes, 'base64')};
}

module.exports = {ended, endedPicture, navigate, pictureDifference, savedPicture, waitFor};
