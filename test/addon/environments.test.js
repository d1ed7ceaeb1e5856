'use strict';
// The add-on in more than one environment: real worker_threads Workers load
// it beside the main thread. The state-holding exports refuse a Worker with a
// coded error; the stateless ones work there; a Worker's end, however it ends,
// leaves the main thread's channel, hooks and watches alone and the host
// healthy. Hosts that must exit by themselves run as child processes.
const test = require('node:test');
const assert = require('node:assert/strict');
const { Worker } = require('node:worker_threads');
const { addonPath } = require('./support');
const { copyFixture, runHost } = require('./desktop_support');

const { detectionKeys, exportsTable } = require('../../scripts/facts');

// The rows of the export table that only the main thread may call.
const MAIN_ONLY = exportsTable().filter((e) => e.mainThread).map((e) => e.name);

// Runs `source` in a Worker (with `addonPath` and `MAIN_ONLY` in scope) and
// resolves with the first message it posts and its exit code.
function inWorker(source) {
  const worker = new Worker(
    `'use strict';\nconst { parentPort, workerData: { addonPath, MAIN_ONLY } } = require('node:worker_threads');\n` +
    `(async () => {\n${source}\n})().catch((e) => parentPort.postMessage({ failed: String(e && e.stack || e) }));`,
    { eval: true, workerData: { addonPath, MAIN_ONLY } });
  let message;
  worker.once('message', (m) => { message = m; });
  return new Promise((resolve, reject) => {
    worker.once('error', reject);
    worker.once('exit', (code) => resolve({ message, code }));
  });
}

// What a Worker gets from every state-holding export: each call's outcome.
const TRY_EVERY_MAIN_ONLY_EXPORT = `
  const m = require(addonPath);
  const outcomes = {};
  for (const name of MAIN_ONLY) {
    const arg = name === 'init' ? () => {} : 0;
    try {
      outcomes[name] = { returned: String(m[name](arg)) };
    } catch (e) {
      outcomes[name] = { isError: e instanceof Error, type: e.constructor.name, code: e.code, message: e.message };
    }
  }
  parentPort.postMessage(outcomes);
`;

test('from a Worker every state-holding export throws the coded error naming itself', async () => {
  const { message, code } = await inWorker(TRY_EVERY_MAIN_ONLY_EXPORT);
  assert.equal(code, 0);
  assert.deepEqual(Object.keys(message), MAIN_ONLY);
  for (const name of MAIN_ONLY) {
    const outcome = message[name];
    assert.equal(outcome.returned, undefined, `${name} returned ${outcome.returned} in a Worker`);
    assert.equal(outcome.isError, true, name);
    assert.equal(outcome.type, 'Error', name);
    assert.equal(outcome.code, 'ERR_QUORVANE_MAIN_THREAD_ONLY', name);
    assert.ok(outcome.message.startsWith(`${name}()`), outcome.message);
    assert.match(outcome.message, /call it from the main thread/);
  }
});

test('the same exports work on the main thread, beside a Worker that loaded the module', async () => {
  await inWorker(`require(addonPath); parentPort.postMessage('loaded');`);
  const m = require(addonPath);
  assert.equal(m.checkHookIntegrity(), false);
  assert.equal(m.unlockShortcutKeys(), false);
  m.cleanup();
});

test('in a Worker the stateless exports work: detectVM, isRDPSession, a raw-data request, the process checks', async () => {
  const { message, code } = await inWorker(`
    const m = require(addonPath);
    const vm = m.detectVM();
    const registry = await m.getSystemInfo().getRegistryRawData();
    parentPort.postMessage({
      vmKeys: Object.keys(vm),
      rdp: typeof m.isRDPSession(),
      registryKeys: Object.keys(registry),
      explorer: typeof m.isExplorerRunning(),
      grammarly: m.isGrammarlyRunning(),
      processMonitoring: m.startProcessMonitoring(),
    });
  `);
  assert.equal(code, 0);
  assert.equal(message.failed, undefined, message.failed);
  assert.deepEqual(message.vmKeys, detectionKeys());
  assert.equal(message.rdp, 'boolean');
  assert.deepEqual(message.registryKeys, ['loadAppInitDLLs', 'secureBoot', 'appInitDLLs']);
  assert.equal(message.explorer, 'boolean');
  assert.equal(message.grammarly, false);
  assert.equal(message.processMonitoring, 0);
});

// The main thread's lock and watch across Workers' ends, in a host of its own
// that must exit by itself after cleanup. A Worker loads the module first.
test('after Workers end, the main thread still gets blocked keys and watch events, and exits by itself', () => {
  const grammarly = copyFixture('idle_process', 'Grammarly.Desktop.exe');
  try {
    const run = runHost(`
      const path = require('node:path');
      const { spawn } = require('node:child_process');
      const { Worker } = require('node:worker_threads');
      const MAIN_ONLY = ${JSON.stringify(MAIN_ONLY)};
      const grammarlyExe = ${JSON.stringify(grammarly.exe)};
      const h = require(path.join(path.dirname(addonPath), 'quorvane_test_helper.node'));
      const say = (line) => process.stdout.write(line + '\\n');
      const worker = (terminate) => new Promise((resolve, reject) => {
        const w = new Worker(${JSON.stringify(`const { parentPort, workerData: { addonPath, MAIN_ONLY } } = require('node:worker_threads');
          const m = require(addonPath);
          let refused = 0;
          for (const name of MAIN_ONLY) {
            try { m[name](name === 'init' ? () => {} : 0); } catch (e) { if (e.code === 'ERR_QUORVANE_MAIN_THREAD_ONLY') refused++; }
          }
          parentPort.postMessage(refused);`)}, { eval: true, workerData: { addonPath, MAIN_ONLY } });
        w.once('message', (refused) => { if (terminate) w.terminate(); say('worker refused ' + refused); });
        w.once('error', reject);
        w.once('exit', resolve);
      });
      const until = async (cond, what) => {
        const deadline = Date.now() + 20000;
        while (!cond()) {
          if (Date.now() > deadline) { say('timed out: ' + what); process.exit(3); }
          h.pump();
          await new Promise((r) => setTimeout(r, 10));
        }
      };
      (async () => {
        await worker(false);  // loads the module before the main thread does
        const m = require(addonPath);
        const events = [];
        m.init((name, payload) => events.push(name + '/' + payload));
        say('lock ' + m.lockShortcutKeys());
        say('watch ' + m.startGrammarlyMonitoring());
        await worker(false);
        await worker(true);
        let resend = 0;
        await until(() => {
          if (Date.now() > resend) {
            h.input.keys([{ vk: 0x2c, extended: true }, { vk: 0x2c, extended: true, up: true }]);
            resend = Date.now() + 500;
          }
          return events.includes('ON_KEY_BLOCKED/PRINT_SCREEN');
        }, 'a blocked key');
        say('key reported');
        const fixture = spawn(grammarlyExe, [], { stdio: 'ignore' });
        await until(() => events.includes('NEW_GRAMMARLY_PROCESS/'), 'the watch event');
        say('watch reported');
        fixture.kill();
        m.unlockShortcutKeys();
        m.stopGrammarlyMonitoring();
        m.cleanup();
        say('cleaned up');
      })();
    `, { timeoutMs: 90000 });
    assert.equal(run.error, undefined, `the host did not exit by itself: ${run.stdout}`);
    assert.equal(run.status, 0, run.stdout);
    assert.equal(run.stdout, [
      `worker refused ${MAIN_ONLY.length}`, 'lock true', 'watch 0',
      `worker refused ${MAIN_ONLY.length}`, `worker refused ${MAIN_ONLY.length}`,
      'key reported', 'watch reported', 'cleaned up', ''].join('\n'));
  } finally {
    grammarly.remove();
  }
});

// Module-list and registry requests only: Wine's WMI is unsafe on several
// threads at once, and these collect without it.
test('Workers that end or are terminated with 80 requests pending leave the host running, then exiting with 0', () => {
  const run = runHost(`
    const { Worker } = require('node:worker_threads');
    const say = (line) => process.stdout.write(line + '\\n');
    const QUEUE = ${JSON.stringify(`const { parentPort, workerData: { addonPath, how } } = require('node:worker_threads');
      const info = require(addonPath).getSystemInfo();
      for (let i = 0; i < 40; i++) { info.getLoadedDLLs(); info.getRegistryRawData(); }
      if (how === 'exit') process.exit(0);
      parentPort.postMessage('queued');`)};
    const worker = (how) => new Promise((resolve, reject) => {
      const w = new Worker(QUEUE, { eval: true, workerData: { addonPath, how } });
      w.once('message', () => w.terminate());
      w.once('error', reject);
      w.once('exit', resolve);
    });
    (async () => {
      for (let round = 0; round < 3; round++) {
        await worker('exit');
        await worker('terminate');
      }
      const registry = await require(addonPath).getSystemInfo().getRegistryRawData();
      say('main thread still answered: ' + Object.keys(registry).join(','));
    })();
  `, { timeoutMs: 90000 });
  assert.equal(run.error, undefined, `the host did not exit by itself: ${run.stdout}`);
  assert.equal(run.signal, null);
  assert.equal(run.status, 0, `status ${run.status}: ${run.stdout}`);
  assert.equal(run.stdout, 'main thread still answered: loadAppInitDLLs,secureBoot,appInitDLLs\n');
});

// The request thread serves as long as any environment that made requests
// lives: the main thread requests first, then a Worker does and ends, and
// the main thread's next request still settles.
test('after a Worker that requested beside the main thread ends, the main thread\'s next request settles', () => {
  const run = runHost(`
    const { Worker } = require('node:worker_threads');
    const say = (line) => process.stdout.write(line + '\\n');
    const within = (p, ms) => Promise.race([p, new Promise((r) => setTimeout(() => r('unsettled'), ms))]);
    (async () => {
      const info = require(addonPath).getSystemInfo();
      say('main first: ' + typeof (await within(info.getRegistryRawData(), 20000)));
      await new Promise((resolve, reject) => {
        const w = new Worker(\`const { parentPort, workerData } = require('node:worker_threads');
          require(workerData).getSystemInfo().getRegistryRawData().then(() => parentPort.postMessage('done'));\`,
          { eval: true, workerData: addonPath });
        w.once('message', () => w.terminate());
        w.once('error', reject);
        w.once('exit', resolve);
      });
      say('main after: ' + typeof (await within(info.getRegistryRawData(), 20000)));
    })();
  `, { timeoutMs: 60000 });
  assert.equal(run.error, undefined, `the host did not exit by itself: ${run.stdout}`);
  assert.equal(run.status, 0, `status ${run.status}: ${run.stdout}`);
  assert.equal(run.stdout, 'main first: object\nmain after: object\n');
});

// The owner is asked of each environment as it calls: a Worker that loaded
// the module first, made the process's first state-holding call and is still
// running does not become the owner, and the main thread's calls work while it
// runs. In a host of its own, so that these are the process's first calls.
test('a Worker that loads the module and calls first, and stays, is refused; the main thread owns meanwhile', () => {
  const run = runHost(`
    const { Worker } = require('node:worker_threads');
    const say = (line) => process.stdout.write(line + '\\n');
    const w = new Worker(${JSON.stringify(`const { parentPort, workerData: { addonPath } } = require('node:worker_threads');
      const m = require(addonPath);
      const attempt = () => {
        try { return 'returned ' + m.lockShortcutKeys(); } catch (e) { return e.code; }
      };
      parentPort.postMessage(attempt());
      parentPort.on('message', () => { parentPort.postMessage(attempt()); parentPort.close(); });`)},
      { eval: true, workerData: { addonPath } });
    w.once('error', (e) => { say('worker failed: ' + e.message); process.exit(3); });
    let answers = 0;
    w.on('message', (answer) => {
      say('worker: ' + answer);
      if (++answers === 1) {
        const m = require(addonPath);
        m.init(() => {});
        say('main lock: ' + m.lockShortcutKeys());
        w.postMessage('again');
        return;
      }
      const m = require(addonPath);
      say('main unlock: ' + m.unlockShortcutKeys());
      m.cleanup();
    });
  `, { timeoutMs: 60000 });
  assert.equal(run.error, undefined, `the host did not exit by itself: ${run.stdout}`);
  assert.equal(run.status, 0, run.stdout);
  assert.equal(run.stdout, ['worker: ERR_QUORVANE_MAIN_THREAD_ONLY', 'main lock: true',
    'worker: ERR_QUORVANE_MAIN_THREAD_ONLY', 'main unlock: true', ''].join('\n'));
});

// Workers that load the module while the main thread has not (so each load
// is the module's first in the process) leave no handle behind: the count
// over 100 of them grows no more than over 100 Workers that do not load it.
test('100 Workers that each load the module first leave the handle count as 100 bare Workers do', () => {
  const run = runHost(`
    const path = require('node:path');
    const { Worker } = require('node:worker_threads');
    const h = require(path.join(path.dirname(addonPath), 'quorvane_test_helper.node'));
    const say = (line) => process.stdout.write(line + '\\n');
    const PRELUDE = "const { workerData: { addonPath } } = require('node:worker_threads');";
    const once = (body) => new Promise((resolve, reject) => {
      const w = new Worker(PRELUDE + body, { eval: true, workerData: { addonPath } });
      w.once('error', reject);
      w.once('exit', resolve);
    });
    const growth = async (body) => {
      const before = h.vmdetect.handleCount();
      for (let i = 0; i < 100; i++) await once(body);
      return h.vmdetect.handleCount() - before;
    };
    (async () => {
      await growth('');  // the host's own first Workers
      const bare = await growth('');
      const loading = await growth('require(addonPath).isRDPSession();');
      say(JSON.stringify({ bare, loading }));
    })().catch((e) => { say('failed: ' + e.message); process.exitCode = 3; });
  `, { timeoutMs: 110000 });
  assert.equal(run.error, undefined, `the host did not end: ${run.stdout}`);
  assert.equal(run.status, 0, run.stdout);
  const { bare, loading } = JSON.parse(run.stdout);
  assert.ok(loading - bare <= 10, `100 loading Workers grew the handle count by ${loading}, 100 bare ones by ${bare}`);
});
