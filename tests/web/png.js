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

// The CRC-32 of PNG chunks (zlib's own crc32 is missing from older Node).
const crcTable = Array.from({length: 256}, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});

function crc32(bytes) {
  let c = 0xFFFFFFFF;
  for (const byte of bytes) c = crcTable[(c ^ byte) & 0xFF] ^ (c >>> 8);
  return (c ^ 0xFFFFFFFF) >>> 0;
}

// An indexed PNG of a page's picture (screenPicture()), its palette's
// 6-bit components widened as screenshots widen them.
function indexedPng(picture) {
  const chunk = (type, body) => {
    const length = Buffer.alloc(4);
    length.writeUInt32BE(body.length);
    const typed = Buffer.concat([Buffer.from(type, 'latin1'), body]);
    const crc = Buffer.alloc(4);
    crc.writeUInt32BE(crc32(typed));
    return Buffer.concat([length, typed, crc]);
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(picture.width, 0);
  header.writeUInt32BE(picture.height, 4);
  header[8] = 8;
  header[9] = 3;
  const palette = Buffer.from(picture.palette.map((component) => Math.floor((component * 255 * 2 + 63) / (63 * 2))));
  const rows = Buffer.alloc((picture.width + 1) * picture.height);
  for (let y = 0; y < picture.height; ++y) {
    rows.set(picture.pixels.slice(y * picture.width, (y + 1) * picture.width), y * (picture.width + 1) + 1);
  }
  return Buffer.concat([Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]), chunk('IHDR', header), chunk('PLTE', palette),
                        chunk('IDAT', zlib.deflateSync(rows)), chunk('IEND', Buffer.alloc(0))]);
}

module.exports = {indexedPng, readPng};
