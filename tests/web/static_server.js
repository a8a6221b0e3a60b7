// A static file server for the pages on 127.0.0.1 at a free port, with no
// special headers, as any web host serves them. It notes every path it did
// not have, so that a test can tell that a page asks for nothing missing.
'use strict';

const fs = require('fs');
const http = require('http');
const path = require('path');

const contentTypes = {
  '.html': 'text/html',
  '.js': 'text/javascript',
  '.wasm': 'application/wasm',
  '.png': 'image/png',
  '.webmanifest': 'application/manifest+json',
};

// Resolves to {server, origin, missing}: missing lists the paths answered
// with 404, in order.
function serveFolder(folder) {
  const missing = [];
  const server = http.createServer((request, response) => {
    const name = decodeURIComponent(new URL(request.url, 'http://localhost').pathname);
    const file = path.join(folder, path.normalize(name === '/' ? '/index.html' : name));
    if (!file.startsWith(folder + path.sep)) {
      response.writeHead(403).end();
      return;
    }
    fs.readFile(file, (error, bytes) => {
      if (error) {
        missing.push(name);
        response.writeHead(404).end();
        return;
      }
      response.writeHead(200, {'Content-Type': contentTypes[path.extname(file)] || 'application/octet-stream'});
      response.end(bytes);
    });
  });
  return new Promise((resolve) => {
    server.listen(0, '127.0.0.1', () => resolve({server, origin: `http://127.0.0.1:${server.address().port}`, missing}));
  });
}

module.exports = {serveFolder};
