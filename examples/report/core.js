'use strict';
// Environment checks that need no set-up.
async function run(addon, { heading, show, fact }) {
  heading('Environment');
  fact('exports', `${Object.keys(addon).length} functions`);
  show('isRDPSession()', addon.isRDPSession());
  show('startProcessMonitoring()', addon.startProcessMonitoring());
  show('stopProcessMonitoring()', addon.stopProcessMonitoring());
}

module.exports = { run };
