'use strict';
// Loads the add-on's prebuilt binary. There is one for each of the targets
// in lib/targets.js (32-bit x86 and x64 Windows), built from the same
// sources; any other platform fails here with a clear message rather than
// deep inside the module loader. The package itself installs anywhere (no
// os/cpu fields), so that a development machine building for the other
// architecture, or a Linux machine type-checking the application, can
// install it.
const { TARGETS, prebuild, unsupportedPlatform } = require('./lib/targets');

const here = `${process.platform}-${process.arch}`;
if (!TARGETS.includes(here)) throw unsupportedPlatform(process.platform, process.arch);

const fs = require('fs');
const path = require('path');

// The target's binary by its path: node-gyp-build would find the same file,
// but only after reading the package's folders, at every start. It is asked
// only when the file is not there (a bundle that took the loader without the
// package's folder: it then says where it looked).
const binary = path.join(__dirname, prebuild(here));
const native = fs.existsSync(binary) ? require(binary) : require('node-gyp-build')(__dirname);
const { rendererReferenceArgument } = require('./lib/window-handle');

// One assignment per name, in the add-on's order, onto the one exports object:
// Node finds the names of a CommonJS module for `import { name } from` only
// in this form.
module.exports.init = native.init;
module.exports.lockShortcutKeys = native.lockShortcutKeys;
module.exports.unlockShortcutKeys = native.unlockShortcutKeys;
module.exports.isRDPSession = native.isRDPSession;
module.exports.detectVM = native.detectVM;
module.exports.cleanup = native.cleanup;
module.exports.getSystemInfo = native.getSystemInfo;
module.exports.preventSleep = native.preventSleep;
module.exports.allowSleep = native.allowSleep;
module.exports.isExplorerRunning = native.isExplorerRunning;
module.exports.terminateExplorer = native.terminateExplorer;
module.exports.startExplorerMonitoring = native.startExplorerMonitoring;
module.exports.stopExplorerMonitoring = native.stopExplorerMonitoring;
module.exports.startExplorer = native.startExplorer;
module.exports.startProcessMonitoring = native.startProcessMonitoring;
module.exports.stopProcessMonitoring = native.stopProcessMonitoring;
module.exports.startFocusMonitoring = native.startFocusMonitoring;
module.exports.stopFocusMonitoring = native.stopFocusMonitoring;
module.exports.startGrammarlyMonitoring = native.startGrammarlyMonitoring;
module.exports.stopGrammarlyMonitoring = native.stopGrammarlyMonitoring;
module.exports.isGrammarlyRunning = native.isGrammarlyRunning;
module.exports.terminateGrammarly = native.terminateGrammarly;
module.exports.lockMouseToQuorvane = native.lockMouseToQuorvane;
module.exports.unlockMouseFromQuorvane = native.unlockMouseFromQuorvane;
// Also takes the Buffer of Electron's getNativeWindowHandle().
module.exports.setRendererReference = function setRendererReference(...args) {
  if (args.length > 0) args[0] = rendererReferenceArgument(args[0]);
  return native.setRendererReference(...args);
};
module.exports.startMSAABlocking = native.startMSAABlocking;
module.exports.stopMSAABlocking = native.stopMSAABlocking;
module.exports.hookWindowsApiFunctions = native.hookWindowsApiFunctions;
module.exports.checkHookIntegrity = native.checkHookIntegrity;
// The package's own, after the add-on's.
module.exports.detectVMAsync = require('./detect_vm_async').detectVMAsync;
