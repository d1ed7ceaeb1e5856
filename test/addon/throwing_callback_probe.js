'use strict';
// Run by core_events.test.js in a process of its own, with the path of a
// fixture program copied as Grammarly.Desktop.exe. The callback throws for
// every event: each throw must reach process 'uncaughtException' (an event the
// add-on's watch thread posts, a key its hook reports), and the keyboard hook
// must still swallow the key; an init with something that is no function is
// refused and leaves the throwing callback registered. Exit 42 on success.
const { spawn } = require('node:child_process');
const { loadAddon, loadHelper, waitFor, SENTINEL_VK, throughSentinel } = require('./support');

const m = loadAddon();
const h = loadHelper();
const pump = () => h.pump();
const uncaught = [];
process.on('uncaughtException', (e) => uncaught.push(e.message));
const grammarlyExe = process.argv[2];
const started = [];
// A new writing-assistant process: the watch's next pass posts its event.
const startGrammarly = () => {
  const child = spawn(grammarlyExe, [], { stdio: 'ignore' });
  started.push(child);
};

async function main() {
  m.init((name, payload) => {
    throw new Error(`thrown for ${name}/${payload}`);
  });

  if (m.startGrammarlyMonitoring() !== 0) return 3;
  startGrammarly();
  try {
    await waitFor(() => uncaught.includes('thrown for NEW_GRAMMARLY_PROCESS/'), { timeoutMs: 10000 });
  } catch {
    return 3;
  }

  h.input.observeKeys();
  if (m.lockShortcutKeys() !== true) return 4;
  const press = async (keys) => {
    h.input.takeSeenKeys();
    const seen = await throughSentinel(keys, {
      send: (inputs) => h.input.keys(inputs),
      take: () => h.input.takeSeenKeys(),
      isRelease: (k) => k.vk === SENTINEL_VK && (k.flags & 0x80) !== 0,
      wait: (cond) => waitFor(cond, { pump, timeoutMs: 10000 }),
    });
    return seen.map((k) => k.vk);
  };
  await press([]);
  const passed = await press([{ vk: 0x2c, extended: true }, { vk: 0x2c, extended: true, up: true }]);
  m.unlockShortcutKeys();
  // The reports come through the event loop once the hook has queued them.
  const reports = () => uncaught.filter((t) => t === 'thrown for ON_KEY_BLOCKED/PRINT_SCREEN').length;
  try {
    await waitFor(() => reports() >= 2, { timeoutMs: 10000 });
  } catch {
    return 4;
  }
  if (reports() !== 2) return 4;
  if (passed.length !== 0) return 5;

  // An object that is not a function is refused at once, and the registered
  // callback stays: the next event reaches it (and only it raises).
  try {
    m.init({ notAFunction: true });
    return 6;
  } catch (e) {
    if (!(e instanceof TypeError) || e.code !== 'ERR_QUORVANE_INVALID_ARGUMENT') return 6;
  }
  const before = uncaught.length;
  startGrammarly();
  try {
    await waitFor(() => uncaught.slice(before).includes('thrown for NEW_GRAMMARLY_PROCESS/'), { timeoutMs: 10000 });
  } catch {
    return 6;
  }
  if (uncaught.slice(before).some((t) => !t.startsWith('thrown for '))) return 6;
  m.cleanup();
  return 42;
}

main().then((code) => { process.exitCode = code; }, () => { process.exitCode = 1; }).finally(() => {
  m.stopGrammarlyMonitoring();
  for (const child of started) child.kill();
});
