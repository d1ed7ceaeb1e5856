'use strict';
// The main-process entry the guide's bundler configurations bundle. As a real
// main does, it requires `electron` and a Node.js built-in module by its
// `node:` name beside the package; once the app is ready it makes a call of
// the add-on and detectVMAsync, and prints what came back (or how
// detectVMAsync failed) as one JSON line.
const path = require('node:path');
const { app } = require('electron');
const quorvane = require('quorvane-native');

app.whenReady().then(() => quorvane.detectVMAsync()).then(
  (evidence) => console.log(JSON.stringify({ main: path.basename(__filename), rdp: quorvane.isRDPSession(), probes: Object.keys(evidence) })),
  (error) => console.log(JSON.stringify({ rejected: error.message, cause: error.cause && error.cause.message })),
);
