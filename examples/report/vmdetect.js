'use strict';
// detectVM's evidence, probe by probe: every finding, found ones marked.
async function run(addon, { heading, fact, evidence }) {
  heading('Virtual-environment evidence (detectVM)');
  const started = process.hrtime.bigint();
  const result = addon.detectVM();
  fact('one call took', `${(Number(process.hrtime.bigint() - started) / 1e6).toFixed(1)} ms`);
  for (const [probe, findings] of Object.entries(result)) evidence(probe, findings);
}

module.exports = { run };
