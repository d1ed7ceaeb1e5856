'use strict';
// Desktop and process control: process queries, the writing-assistant watch
// with a stand-in process, the foreground watch, and sleep prevention. The
// shell is only looked at here, never ended or started.
const fs = require('node:fs');
const path = require('node:path');
const { spawn } = require('node:child_process');

const { buildDir, waitFor } = require('../../test/addon/support');

const FIXTURE = path.join(buildDir, 'fixtures', 'idle_process.exe');
const STAND_IN_NAME = 'Grammarly.Desktop.exe';
const STAND_IN = `a copy of the fixture program ${path.basename(FIXTURE)} (test/fixtures/idle_process.c), which only waits, ` +
  `started as ${STAND_IN_NAME} so that the writing-assistant watch has a process to see and terminateGrammarly one to end`;
const EXIT_CODE = 'the code the add-on ends a process with (the shell watch ends a shell process with it too); ' +
  'the program left to itself ends with 0';

async function standInWatch(q, { call, show, note }) {
  if (!fs.existsSync(FIXTURE)) {
    note('stand-in process', `not started: ${path.relative(buildDir, FIXTURE)} is not built`);
    return;
  }
  const dir = fs.mkdtempSync(path.join(buildDir, 'report-'));
  const exe = path.join(dir, STAND_IN_NAME);
  fs.copyFileSync(FIXTURE, exe);
  const events = [];
  await call('init(callback)', q, 'init', [function recordEvent(name, payload) { events.push([name, payload]); }]);
  try {
    await call('startGrammarlyMonitoring()', q, 'startGrammarlyMonitoring');
    await call('startGrammarlyMonitoring() again', q, 'startGrammarlyMonitoring');
    note('stand-in process', STAND_IN);
    const child = spawn(exe, ['30'], { stdio: 'ignore' });
    await new Promise((resolve) => child.once('spawn', resolve));
    const exited = new Promise((resolve) => child.once('exit', resolve));
    await call('isGrammarlyRunning() with it', q, 'isGrammarlyRunning');
    await waitFor(() => events.length > 0, { timeoutMs: 5000 }).catch(() => {});
    show('events within 5 s', events);
    await call('terminateGrammarly()', q, 'terminateGrammarly');
    show('stand-in exit code', await exited);
    note('stand-in exit code', EXIT_CODE);
    await call('stopGrammarlyMonitoring()', q, 'stopGrammarlyMonitoring');
  } finally {
    await call('cleanup()', q, 'cleanup');
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

// Wine has no power requests, so there preventSleep reads false.
const NO_POWER_REQUEST = 'false: no power request could be created. Wine has no power requests (PowerCreateRequest fails), ' +
  'so under Wine it always reads false and the calls after it too; Windows grants one, and preventSleep() reads true';

async function run(q, format) {
  const { heading, call, note } = format;
  heading('Desktop and process control');
  await call('isExplorerRunning()', q, 'isExplorerRunning');
  if (await call('isGrammarlyRunning()', q, 'isGrammarlyRunning')) {
    note('terminateGrammarly() with none', 'not called: a writing assistant runs, and the report does not end it');
  } else {
    await call('terminateGrammarly() with none', q, 'terminateGrammarly');
  }
  await standInWatch(q, format);
  await call('stopExplorerMonitoring()', q, 'stopExplorerMonitoring');
  await call('startFocusMonitoring()', q, 'startFocusMonitoring');
  await call('startFocusMonitoring() again', q, 'startFocusMonitoring');
  await call('stopFocusMonitoring()', q, 'stopFocusMonitoring');

  heading('Sleep prevention');
  await call('allowSleep() with none held', q, 'allowSleep');
  const held = await call('preventSleep()', q, 'preventSleep');
  if (!held) note('preventSleep()', NO_POWER_REQUEST);
  // On a system that grants the request, the second call writes
  // "Power request already exists" (no line end) before its result.
  await call('preventSleep() again', q, 'preventSleep');
  await call('allowSleep()', q, 'allowSleep');
  await call('allowSleep() again', q, 'allowSleep');
}

module.exports = { run, STAND_IN_NAME };
