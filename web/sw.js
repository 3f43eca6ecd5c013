// The service worker: keeps every file of the site in one cache named after the site's version, so
// the game loads and plays offline once it has loaded. The build writes the version and the file list.
const VERSION = '@SITE_VERSION@';
const FILES = [@SITE_FILES@];
const CACHE = 'swishmo-' + VERSION;

// Each file is fetched past the browser's HTTP cache: a host that sends max-age would otherwise hand
// a new version the files of the one before.
self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(CACHE)
    .then((cache) => cache.addAll(FILES.map((f) => new Request(f, { cache: 'reload' }))))
    .then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys()
    .then((names) => Promise.all(names.filter((n) => n.startsWith('swishmo-') && n !== CACHE).map((n) => caches.delete(n))))
    .then(() => self.clients.claim()));
});

// Cache first (the site changes only with a new version, which brings a new worker); the address's
// query (?silent=1) does not make another page.
self.addEventListener('fetch', (event) => {
  if (event.request.method !== 'GET') return;
  event.respondWith(caches.open(CACHE).then((cache) =>
    cache.match(event.request, { ignoreSearch: true }).then((hit) => hit || fetch(event.request))));
});
