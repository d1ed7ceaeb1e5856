'use strict';
// Desktop and process control: process queries, the writing-assistant watch
// with a stand-in process, the foreground watch, and sleep prevention. The
// shell is only looked at here, never ended or started.
const fs = require('node:fs');
const path = require('node:path');
const { spawn } = require('node:child_process');

const { buildDir } = require('../../test/addon/support');

async function standInWatch(addon, show) {
  // A copy of the idle fixture program under the writing assistant's name.
  const fixture = path.join(buildDir, 'fixtures', 'idle_process.exe');
  if (!fs.existsSync(fixture)) {
    show('stand-in process', 'fixture not built');
    return;
  }
  const dir = fs.mkdtempSync(path.join(buildDir, 'report-'));
  const exe = path.join(dir, 'Grammarly.Desktop.exe');
  fs.copyFileSync(fixture, exe);
  const events = [];
  addon.init((name, payload) => events.push([name, payload]));
  try {
    show('startGrammarlyMonitoring()', addon.startGrammarlyMonitoring());
    show('startGrammarlyMonitoring() again', addon.startGrammarlyMonitoring());
    const child = spawn(exe, ['30'], { stdio: 'ignore' });
    await new Promise((resolve) => child.once('spawn', resolve));
    const exited = new Promise((resolve) => child.once('exit', resolve));
    show('isGrammarlyRunning() with it', addon.isGrammarlyRunning());
    const deadline = Date.now() + 5000;
    while (events.length === 0 && Date.now() < deadline) await new Promise((r) => setTimeout(r, 20));
    show('events within 5 s', events);
    show('terminateGrammarly()', addon.terminateGrammarly());
    show('stand-in exit code', await exited);
    show('stopGrammarlyMonitoring()', addon.stopGrammarlyMonitoring());
  } finally {
    addon.cleanup();
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

async function run(addon, { heading, show }) {
  heading('Desktop and process control');
  show('isExplorerRunning()', addon.isExplorerRunning());
  show('isGrammarlyRunning()', addon.isGrammarlyRunning());
  show('terminateGrammarly() with none', addon.isGrammarlyRunning() ? 'skipped: one runs' : addon.terminateGrammarly());
  await standInWatch(addon, show);
  show('stopExplorerMonitoring()', addon.stopExplorerMonitoring());
  show('startFocusMonitoring()', addon.startFocusMonitoring());
  show('startFocusMonitoring() again', addon.startFocusMonitoring());
  show('stopFocusMonitoring()', addon.stopFocusMonitoring());
  console.log('');
  heading('Sleep prevention');
  show('allowSleep() with none held', addon.allowSleep());
  show('preventSleep()', addon.preventSleep());
  // On a system that grants the request, the second call writes
  // "Power request already exists" (no line end) before its result.
  show('preventSleep() again', addon.preventSleep());
  show('allowSleep()', addon.allowSleep());
  show('allowSleep() again', addon.allowSleep());
}

module.exports = { run };
