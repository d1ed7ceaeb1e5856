'use strict';
// Small formatting helpers shared by the report sections.
const util = require('node:util');

function heading(title) {
  console.log(title);
}

function show(label, value) {
  const text = typeof value === 'string' ? JSON.stringify(value)
    : util.inspect(value, { depth: 6, breakLength: 100, maxArrayLength: 50 });
  console.log(`  ${label.padEnd(32)} ${text.split('\n').join('\n  ' + ' '.repeat(33))}`);
}

module.exports = { heading, show };
