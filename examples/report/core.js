'use strict';
// Exports not built yet answer undefined; each subsystem removes its names here when it lands.
const NOT_YET_BUILT = new Set([
  'lockShortcutKeys', 'unlockShortcutKeys', 'getSystemInfo', 'preventSleep',
  'allowSleep', 'isExplorerRunning', 'terminateExplorer', 'startExplorerMonitoring',
  'stopExplorerMonitoring', 'startExplorer', 'startFocusMonitoring', 'stopFocusMonitoring',
  'startGrammarlyMonitoring', 'stopGrammarlyMonitoring', 'isGrammarlyRunning',
  'terminateGrammarly', 'lockMouseToQuorvane', 'unlockMouseFromQuorvane',
  'setRendererReference', 'startMSAABlocking', 'stopMSAABlocking',
  'hookWindowsApiFunctions', 'checkHookIntegrity',
]);

async function run(addon, { heading, show }) {
  heading('Exports');
  for (const name of Object.keys(addon)) {
    console.log(`  ${name.padEnd(32)} ${NOT_YET_BUILT.has(name) ? 'not yet built' : 'built'}`);
  }
  console.log('');
  heading('Environment');
  show('isRDPSession()', addon.isRDPSession());
  show('startProcessMonitoring()', addon.startProcessMonitoring());
  show('stopProcessMonitoring()', addon.stopProcessMonitoring());
}

module.exports = { run };
