'use strict';
// Stands in for the `electron` package, whose binary cannot be fetched here
// (as linux.test.js stands in for @electron/get). Preloaded with --require, it
// answers `require('electron')` with an app that is ready at once, and writes
// every module the main script itself required from outside its file, in
// order, to the file GUIDE_REQUIRES names when the process ends. A bundle
// that holds a module asks no one for it.
// With GUIDE_ELECTRON_VERSION set, the process also reads as Electron's main
// process where node-gyp-build looks (process.versions.electron): the stand-in
// for a run inside Electron, whose binary is not here.
if (process.env.GUIDE_ELECTRON_VERSION) {
  Object.defineProperty(process.versions, 'electron', { value: process.env.GUIDE_ELECTRON_VERSION, enumerable: true });
}
if (require('node:worker_threads').isMainThread) {
  const Module = require('node:module');
  const fs = require('node:fs');
  const path = require('node:path');
  const main = process.argv[1] && path.resolve(process.argv[1]);
  const required = [];
  const load = Module._load;
  Module._load = function (request, parent, ...rest) {
    if (parent && parent.filename === main && !required.includes(request)) required.push(request);
    if (request === 'electron') return { app: { whenReady: () => Promise.resolve() } };
    return load.call(this, request, parent, ...rest);
  };
  process.once('exit', () => fs.writeFileSync(process.env.GUIDE_REQUIRES, JSON.stringify(required)));
}
