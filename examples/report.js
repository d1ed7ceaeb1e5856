'use strict';
// The main job's report: what the package's exports return on this machine.
// It loads the package as an application does (its loader, the add-on
// through it, and the package's own wrappers), so the report sees every
// export. Each subsystem contributes one section module under report/.
const path = require('node:path');

const quorvane = require('..');
const format = require('./report/format');

// Environment checks first, then the evidence, the raw data, and last the
// live lockdown, which changes the desktop while it runs.
const SECTIONS = ['core', 'vmdetect', 'sysinfo', 'desktop', 'lockdown'];

// Exports no section calls, and why: the report leaves the desktop's shell
// as it found it. (A section that skips an export for a reason of its run
// says so with format.skip.)
const SHELL_LEFT = 'the report leaves the desktop\u2019s shell running as it found it';
const NOT_CALLED = {
  startExplorerMonitoring: `it ends every shell process it sees until stopped; ${SHELL_LEFT}`,
  terminateExplorer: `it ends the shell; ${SHELL_LEFT}`,
  startExplorer: `it starts a shell; ${SHELL_LEFT}`,
};

async function main() {
  format.start(quorvane);
  for (const name of SECTIONS) await require(path.join(__dirname, 'report', `${name}.js`)).run(quorvane, format);
  format.heading('Exports not called');
  const called = format.calledExports();
  for (const name of Object.keys(quorvane)) {
    if (called.has(name)) continue;
    format.leftOut(name, format.skipped(name) || NOT_CALLED[name] || 'no section of the report calls it');
  }
  format.finish();
}

main().catch((e) => {
  console.log(`report failed: ${e && e.stack ? e.stack : e}`);
  process.exitCode = 1;
});
