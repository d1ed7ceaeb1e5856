'use strict';
// Environment checks that need no set-up.
async function run(q, { heading, call, fact }) {
  heading('Environment');
  const names = Object.keys(q);
  fact('exports', `${names.length} functions`, names.length);
  await call('isRDPSession()', q, 'isRDPSession');
  await call('startProcessMonitoring()', q, 'startProcessMonitoring');
  await call('stopProcessMonitoring()', q, 'stopProcessMonitoring');
}

module.exports = { run };
