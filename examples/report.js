'use strict';
// What the add-on's exports return on this machine, readably.
const path = require('node:path');

const addon = require(path.join(__dirname, '..', 'build', 'win32', 'quorvane.node'));

// Exports whose subsystem has not been built yet answer undefined.
const NOT_YET_BUILT = new Set([
  'lockShortcutKeys', 'unlockShortcutKeys', 'detectVM', 'getSystemInfo', 'preventSleep',
  'allowSleep', 'isExplorerRunning', 'terminateExplorer', 'startExplorerMonitoring',
  'stopExplorerMonitoring', 'startExplorer', 'startFocusMonitoring', 'stopFocusMonitoring',
  'startGrammarlyMonitoring', 'stopGrammarlyMonitoring', 'isGrammarlyRunning',
  'terminateGrammarly', 'lockMouseToQuorvane', 'unlockMouseFromQuorvane',
  'setRendererReference', 'startMSAABlocking', 'stopMSAABlocking',
  'hookWindowsApiFunctions', 'checkHookIntegrity',
]);

function show(label, value) {
  console.log(`  ${label.padEnd(28)} ${typeof value === 'string' ? JSON.stringify(value) : String(value)}`);
}

console.log('Quorvane native add-on report');
console.log(`  host: Node.js ${process.version} ${process.platform}-${process.arch}`);
console.log('');
console.log('Exports');
for (const name of Object.keys(addon)) {
  console.log(`  ${name.padEnd(28)} ${NOT_YET_BUILT.has(name) ? 'not yet built' : 'built'}`);
}
console.log('');
console.log('Environment');
show('isRDPSession()', addon.isRDPSession());
show('startProcessMonitoring()', addon.startProcessMonitoring());
show('stopProcessMonitoring()', addon.stopProcessMonitoring());
