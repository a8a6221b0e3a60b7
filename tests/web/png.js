// A PNG reader for the page tests: the programs' screenshots and pictures,
// the browsers' screenshots of pages, with nothing beyond Node.
'use strict';

const zlib = require('zlib');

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

module.exports = {readPng};
