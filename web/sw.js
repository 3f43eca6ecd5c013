// The service worker: keeps every file of the site in one cache named after the site's version, so
// the game loads and plays offline once it has loaded. The build writes the version and the file list.
const VERSION = '@SITE_VERSION@';
const FILES = [@SITE_FILES@];
const CACHE = 'swishmo-' + VERSION;
// Names that carry their content's hash (name.<hex>.ext) never change content.
const kHashedName = /\.[0-9a-f]{10}\.[A-Za-z0-9]+$/;

// A hashed file an older version kept is taken from there; one the page has just fetched comes from
// the browser's HTTP cache. Every other file is fetched past that cache: a host that sends max-age
// would otherwise hand a new version the files of the one before.
function fetchForCache(file) {
  if (!kHashedName.test(file)) return fetch(new Request(file, { cache: 'reload' }));
  return caches.match(file).then((kept) => kept || fetch(new Request(file, { cache: 'force-cache' })));
}

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(CACHE)
    .then((cache) => Promise.all(FILES.map((file) => fetchForCache(file).then((response) => {
      if (!response.ok) throw new Error(file + ': HTTP ' + response.status);
      return cache.put(file, response);
    }))))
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
