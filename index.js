'use strict';
// Loads the add-on's prebuilt binary. There is one for each of the targets
// in lib/targets.js (32-bit x86 and x64 Windows), built from the same
// sources; any other platform fails here with a clear message rather than
// deep inside the module loader. The package itself installs anywhere (no
// os/cpu fields), so that a development machine building for the other
// architecture, or a Linux machine type-checking the application, can
// install it.
const fs = require('fs');
const path = require('path');

// The binary of this process's target by its path, lib/targets.js's
// prebuild() (the loader test holds the two together). Only a target has
// one, so a process that finds it is a target, and nothing else of the
// package is read: under Wine each script file's load costs about what a
// trivial add-on's whole load does. node-gyp-build would find the same
// file, but only after reading the package's folders, at every start. It
// is opened as require() opens a .node file, without require's search of
// the path, which checks every folder of it once more.
const here = `${process.platform}-${process.arch}`;
const binary = path.join(__dirname, 'prebuilds', here, 'quorvane.napi.node');
const native = fs.existsSync(binary) ? openBinary(binary) : loadWithoutPrebuild();

function openBinary(file) {
  const binaryModule = { exports: {} };
  process.dlopen(binaryModule, path.toNamespacedPath(file));
  return binaryModule.exports;
}

// Without the file: any other platform fails here with a clear message
// rather than deep inside the module loader; a target asks node-gyp-build
// (a bundle that took the loader without the package's folder: it then
// says where it looked).
function loadWithoutPrebuild() {
  const { TARGETS, unsupportedPlatform } = require('./lib/targets');
  if (!TARGETS.includes(here)) throw unsupportedPlatform(process.platform, process.arch);
  return require('node-gyp-build')(__dirname);
}

// Each export is reached through a script function. A loop whose body is
// one call of a native function (a Worker's `for (;;) q.detectVM()`) sees
// its Worker's terminate(), or process.exit(), only when V8 looks for it:
// after so many of the loop's bytecodes, whatever the time (thousands of
// calls, seconds to minutes for a call of milliseconds), or on entering a
// script function, which is then every call.
const viaScript = (fn) => function quorvaneExport(...args) { return fn.apply(this, args); };

// Every function the binary registers, in its order (src/exports.inc), under
// its own name: those it lists among its keys, then detectVMAsync, which it
// does not (gathered on the add-on's request thread, nothing of the package
// loaded again). The ES module entry names each again for `import { name }`.
for (const name of Object.getOwnPropertyNames(native)) module.exports[name] = viaScript(native[name]);
// Also takes the Buffer of Electron's getNativeWindowHandle(). Its reader is
// loaded at the first Buffer, not with the package: under Wine a script
// file's load costs about as much as a trivial add-on's, and nothing else
// needs it.
module.exports.setRendererReference = function setRendererReference(...args) {
  if (args.length > 0 && Buffer.isBuffer(args[0])) {
    args[0] = require('./lib/window-handle').rendererReferenceArgument(args[0]);
  }
  return native.setRendererReference(...args);
};
