'use strict';
// The main job's report: what the add-on's exports return on this machine.
// Each subsystem contributes one section module under report/.
const fs = require('node:fs');
const path = require('node:path');

const addon = require(path.join(__dirname, '..', 'build', 'win32', 'quorvane.node'));

const SECTIONS = ['core', 'lockdown', 'desktop', 'sysinfo', 'vmdetect'];

async function main() {
  console.log('Quorvane native add-on report');
  console.log(`  host: Node.js ${process.version} ${process.platform}-${process.arch}`);
  for (const name of SECTIONS) {
    const file = path.join(__dirname, 'report', `${name}.js`);
    if (!fs.existsSync(file)) continue;
    console.log('');
    await require(file).run(addon, require('./report/format'));
  }
}

main().catch((e) => {
  console.log(`report failed: ${e && e.stack ? e.stack : e}`);
  process.exitCode = 1;
});
