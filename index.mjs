// The ES module entry. It decides by itself, before loading anything of the
// add-on, whether this process is a target: an ES module's evaluation error
// is kept and thrown again at every later import of it, so once a guarded
// import has failed, a static import of the package fails the same way
// instead of linking to empty names (as a failed CommonJS module's would).
// The CommonJS entry, loaded only in a target, is the one module object that
// require() also returns.
import { createRequire } from 'node:module';

const require = createRequire(import.meta.url);
const { TARGETS, unsupportedPlatform } = require('./lib/targets.js');

if (!TARGETS.includes(`${process.platform}-${process.arch}`)) throw unsupportedPlatform(process.platform, process.arch);

const quorvane = require('./index.js');
export default quorvane;

// Every export of index.d.ts, once (test/package/esm-entry.test.js holds them against it).
export const {
  init,
  lockShortcutKeys,
  unlockShortcutKeys,
  isRDPSession,
  detectVM,
  cleanup,
  getSystemInfo,
  preventSleep,
  allowSleep,
  isExplorerRunning,
  terminateExplorer,
  startExplorerMonitoring,
  stopExplorerMonitoring,
  startExplorer,
  startProcessMonitoring,
  stopProcessMonitoring,
  startFocusMonitoring,
  stopFocusMonitoring,
  startGrammarlyMonitoring,
  stopGrammarlyMonitoring,
  isGrammarlyRunning,
  terminateGrammarly,
  lockMouseToQuorvane,
  unlockMouseFromQuorvane,
  setRendererReference,
  startMSAABlocking,
  stopMSAABlocking,
  hookWindowsApiFunctions,
  checkHookIntegrity,
  detectVMAsync,
} = quorvane;
