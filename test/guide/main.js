'use strict';
// The main-process entry the guide's bundler configurations bundle: it loads
// the package, makes a call of the add-on and one of the package's own, and
// prints what came back (or how detectVMAsync failed) as one JSON line.
const quorvane = require('quorvane-native');

quorvane.detectVMAsync().then(
  (evidence) => console.log(JSON.stringify({ rdp: quorvane.isRDPSession(), probes: Object.keys(evidence) })),
  (error) => console.log(JSON.stringify({ rejected: error.message, cause: error.cause && error.cause.message })),
);
