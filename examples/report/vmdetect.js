'use strict';
// detectVM's evidence, probe by probe: every finding, found ones marked;
// then detectVMAsync, the package's own, which gathers the same on a Worker.

// Raw tables detectVM hands back for the caller's own reading. Every machine
// has an SMBIOS table, so a non-empty rawRSMB says nothing about a virtual
// machine: it is shown, never marked as found.
const MATERIAL = {
  rawData: 'the raw firmware and SMBIOS tables, which every machine has: shown for reference, not evidence',
};

async function run(q, { heading, call, fact, evidence, material }) {
  heading('Virtual-environment evidence (detectVM)');
  const result = await call('detectVM()', q, 'detectVM', [], { timed: true, shown: () => 'the findings below' });
  for (const [probe, findings] of Object.entries(result)) {
    if (MATERIAL[probe]) material(probe, findings, MATERIAL[probe]);
    else evidence(probe, findings);
  }
  const again = await call('detectVMAsync()', q, 'detectVMAsync', [], { timed: true, shown: () => 'resolved' });
  const same = JSON.stringify(again) === JSON.stringify(result);
  fact('detectVMAsync() against detectVM()', same ? 'the same findings, key order included' : 'different findings', same);
}

module.exports = { run, MATERIAL };
