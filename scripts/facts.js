'use strict';
// The add-on's fact tables as script data, read from the files the C++ code
// includes (src/**/*.inc), so that tests, the report and the bench take each
// fact from where the add-on has it. A table row is a macro call on a line of
// its own, `NAME(arg, arg, ...)`; its arguments are identifiers, numbers or
// string literals without commas. Lines starting with `//` are comments. A
// line that starts with the table's macro but does not parse is an error, so
// that no row is skipped unseen.
const fs = require('node:fs');
const path = require('node:path');

const src = path.join(__dirname, '..', 'src');

function readTable(file, macro) {
  const rows = [];
  const text = fs.readFileSync(path.join(src, file), 'utf8');
  const row = new RegExp(`^${macro}\\(([^()]*)\\)\\s*(//.*)?$`);
  for (const [i, line] of text.split(/\r?\n/).entries()) {
    if (!line.startsWith(`${macro}(`)) continue;
    const m = row.exec(line);
    if (!m) throw new Error(`${file}:${i + 1}: a ${macro} row that does not parse: ${line}`);
    rows.push(m[1].split(',').map((a) => {
      const arg = a.trim();
      if (/^"[^"]*"$/.test(arg)) return arg.slice(1, -1);
      if (/^(0x[0-9a-f]+|\d+)$/i.test(arg)) return Number(arg);
      return arg;
    }));
  }
  if (!rows.length) throw new Error(`${file}: no ${macro} rows`);
  return rows;
}

// The exports in registration order: { name, mainThread, listed }.
const exportsTable = () => readTable('exports.inc', 'QV_EXPORT').map(([name, , thread, listing]) =>
  ({ name, mainThread: thread === 'kMainThread', listed: listing === 'kListed' }));

// The shortcut lock's rows in the order they are tried:
// { virtualKey, modifier: 'alt' | 'ctrl' | null, name, what }.
const MODIFIERS = { kNoModifier: null, kAlt: 'alt', kCtrl: 'ctrl' };
const shortcutKeys = () => readTable('lockdown/shortcut_keys.inc', 'QV_SHORTCUT_KEY')
  .map(([virtualKey, modifier, name, what]) => {
    if (!(modifier in MODIFIERS)) throw new Error(`shortcut_keys.inc: ${name}: no modifier ${modifier}`);
    return { virtualKey, modifier: MODIFIERS[modifier], name, what };
  });

// The event names the callback is called with.
const eventNames = () => readTable('core/events.inc', 'QV_EVENT').map(([, name]) => name);

// The request functions of getSystemInfo's object, in its key order.
const rawDataRequests = () => readTable('sysinfo/raw_data_requests.inc', 'QV_RAW_DATA_REQUEST').map(([name]) => name);

// detectVM's keys, in the result's order.
const detectionKeys = () => readTable('vmdetect/detection_probes.inc', 'QV_DETECTION_PROBE').map(([key]) => key);

module.exports = { readTable, exportsTable, shortcutKeys, eventNames, rawDataRequests, detectionKeys };
