'use strict';
// The main job's report: what the add-on's exports return on this machine.
// Each subsystem contributes one section module under report/.
const fs = require('node:fs');
const path = require('node:path');

const { addonPath } = require('../test/addon/support');

const addon = require(addonPath);

// Environment checks first, then the evidence, the raw data, and last the
// live lockdown, which changes the desktop while it runs.
const SECTIONS = ['core', 'vmdetect', 'sysinfo', 'desktop', 'lockdown'];

async function main() {
  const format = require('./report/format');
  if (!format.json) {
    console.log('Quorvane native add-on report');
    console.log(`  host: Node.js ${process.version} ${process.platform}-${process.arch}`);
    console.log('  (* marks evidence that was found, - what came back empty)');
  }
  for (const name of SECTIONS) {
    const file = path.join(__dirname, 'report', `${name}.js`);
    if (!fs.existsSync(file)) continue;
    if (!format.json) console.log('');
    await require(file).run(addon, format);
  }
  format.finish();
}

main().catch((e) => {
  console.log(`report failed: ${e && e.stack ? e.stack : e}`);
  process.exitCode = 1;
});
