// Keeps the site's files, so that a page once opened runs without a network.
// The build writes the cache's name, made from the files' contents, and the
// list of the files; a new build is a new cache, which takes the old one's
// place once no page of the old build is open.
'use strict';

const cachePrefix = 'vga-demos-';
const cacheName = cachePrefix + '@CONTENT_HASH@';
const siteFiles = [@SITE_FILES@];

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(cacheName).then((cache) => cache.addAll(siteFiles)));
});

// The old builds' caches go; the pages open from before the first install
// are taken over, so that what they load next is kept too.
self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys()
                      .then((names) => Promise.all(names.filter((name) => name.startsWith(cachePrefix) &&
                                                                          name !== cacheName)
                                                       .map((name) => caches.delete(name))))
                      .then(() => self.clients.claim()));
});

// The kept file whatever the query (the settings a page's address carries),
// the index for the site's folder; the network for anything else.
self.addEventListener('fetch', (event) => {
  if (event.request.method !== 'GET') return;
  const url = new URL(event.request.url);
  if (url.origin !== self.location.origin) return;
  const kept = url.pathname.endsWith('/') ? new URL('index.html', url) : url;
  event.respondWith(caches.open(cacheName)
                        .then((cache) => cache.match(kept.href, {ignoreSearch: true}))
                        .then((response) => response || fetch(event.request)));
});
