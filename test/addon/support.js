// Shared by the add-on tests: the built modules and waiting with a deadline.
'use strict';
const path = require('node:path');
const { windowsBuild } = require('../../scripts/builds');

const root = path.resolve(__dirname, '..', '..');
// The build made for this host's architecture.
const { dir: buildDir, addon: addonPath } = windowsBuild(process.arch, root);

function loadAddon() {
  return require(addonPath);
}

// The test-only helper add-on: pump() dispatches this thread's window
// messages, as an Electron host's message loop would.
function loadHelper() {
  return require(path.join(buildDir, 'quorvane_test_helper.node'));
}

// Waits until cond() is truthy, pumping messages meanwhile; fails at the deadline.
async function waitFor(cond, { timeoutMs = 5000, what = 'condition', pump } = {}) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    if (pump) pump();
    const value = await cond();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out after ${timeoutMs} ms waiting for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 10));
  }
}

// Lets the event loop turn a few times: events the add-on's own threads have
// queued by now reach the callback before this resolves (the host delivers a
// queue's items in the poll phase, ahead of setImmediate callbacks).
async function settle(turns = 3) {
  for (let i = 0; i < turns; i++) await new Promise((resolve) => setImmediate(resolve));
}

module.exports = { root, buildDir, addonPath, loadAddon, loadHelper, waitFor, settle };
