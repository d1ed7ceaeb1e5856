'use strict';
// Exports not built yet answer undefined; each subsystem removes its names here when it lands.
const NOT_YET_BUILT = new Set([
]);

async function run(addon, { heading, show, json }) {
  heading('Exports');
  for (const name of Object.keys(addon)) show(name, NOT_YET_BUILT.has(name) ? 'not yet built' : 'built');
  if (!json) console.log('');
  heading('Environment');
  show('isRDPSession()', addon.isRDPSession());
  show('startProcessMonitoring()', addon.startProcessMonitoring());
  show('stopProcessMonitoring()', addon.stopProcessMonitoring());
}

module.exports = { run };
