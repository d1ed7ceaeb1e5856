'use strict';
// Loads the add-on's prebuilt binary. It is built for one target only, 32-bit
// x86 Windows, so any other platform fails here with a clear message rather
// than deep inside the module loader.
const TARGET = 'win32-ia32';
const here = `${process.platform}-${process.arch}`;

if (here !== TARGET) {
  const error = new Error(
    `quorvane-native runs only on 32-bit x86 Windows (${TARGET}); ` +
      `this process is ${here} (platform ${process.platform}, arch ${process.arch})`);
  error.code = 'ERR_QUORVANE_UNSUPPORTED_PLATFORM';
  throw error;
}

// node-gyp-build picks prebuilds/win32-ia32/quorvane.napi.node: a Node-API
// binary, so one file serves Node.js and every Electron version alike.
module.exports = require('./detect_vm_async')(require('node-gyp-build')(__dirname));
