'use strict';
// Runs test files one after another, each in a process of its own, and ends
// a file that hangs. Node's runner alone does not: with process isolation its
// `--test-timeout` bounds the process of each file as a whole (inside that
// process it applies no limit; the option is read only by the process that
// runs the files), so a hung test costs the whole limit and is reported as
// its file timing out, and a file whose tests all passed but whose process
// stays alive (a handle keeps its event loop running) waits out the full
// limit too; every file holding such a handle adds the limit to the stage.
// Here every file is watched from outside its process:
// - a test that runs longer than the limit ends the file's process;
// - once every test the file declared has ended, its process has the grace to
//   end too, else it is ended and the file fails, saying so;
// - before its first test and between tests, the limit applies as well.
// Output is the TAP of Node's runner, file after file, with a line for each
// file that had to be ended. The exit code is 1 when any test or file failed.
//
// Usage (in the Windows host): node scripts/addon-tests.js [--limit=MS] [--grace=MS] FILE...
const { run } = require('node:test');
const { tap } = require('node:test/reporters');

let limit = 120000;
let grace = 30000;
const files = [];
for (const arg of process.argv.slice(2)) {
  const option = /^--(limit|grace)=(\d+)$/.exec(arg);
  if (option && option[1] === 'limit') limit = Number(option[2]);
  else if (option) grace = Number(option[2]);
  else files.push(arg);
}
if (files.length === 0) {
  console.log('usage: node scripts/addon-tests.js [--limit=MS] [--grace=MS] FILE...');
  process.exit(2);
}

const seconds = (ms) => `${Math.round(ms / 1000)} s`;

// Watches one file's run; calls `end(reason)` when the file must be ended.
function Watch(end) {
  let fileName = null; // the run's first test is the file itself
  const declared = new Set(); // the file's top-level tests not yet ended
  let current = null; // the top-level test running, and since when
  let started = false;
  let changed = Date.now();
  const timer = setInterval(() => {
    const now = Date.now();
    if (current && now - current.since > limit) {
      end(`the test "${current.name}" ran past the limit of ${seconds(limit)}`);
    } else if (!current && started && declared.size === 0 && now - changed > grace) {
      end(`its tests ended ${seconds(now - changed)} ago but its process did not ` +
        '(something keeps its event loop alive)');
    } else if (!current && now - changed > limit) {
      // A process whose main thread blocked may not even have sent the
      // report of the test before.
      end(`no test ${started ? 'began or ended' : 'started'} within the limit of ${seconds(limit)} ` +
        '(a blocked main thread, or a file that never declares its tests)');
    }
  }, 250);
  return {
    observe(event) {
      const data = event.data || {};
      if (data.nesting !== 0) {
        if (event.type === 'test:dequeue' || event.type === 'test:complete') changed = Date.now();
        return;
      }
      if (fileName === null) {
        fileName = data.name;
        return;
      }
      if (data.name === fileName) return;
      if (event.type === 'test:enqueue') {
        declared.add(data.name);
        changed = Date.now();
      } else if (event.type === 'test:dequeue') {
        started = true;
        current = { name: data.name, since: Date.now() };
        changed = Date.now();
      } else if (event.type === 'test:complete') {
        declared.delete(data.name);
        if (current && current.name === data.name) current = null;
        changed = Date.now();
      }
    },
    stop() {
      clearInterval(timer);
    },
  };
}

async function runFile(file) {
  const controller = new AbortController();
  let ended = null;
  let failed = false;
  const watch = Watch((reason) => {
    if (ended) return;
    ended = reason;
    controller.abort();
  });
  // No limit of the runner's own: the watch ends the file.
  const stream = run({ files: [file], concurrency: 1, timeout: Infinity, signal: controller.signal });
  async function* observed(source) {
    for await (const event of source) {
      watch.observe(event);
      if (event.type === 'test:fail' && !event.data.todo && !event.data.skip) failed = true;
      yield event;
    }
  }
  try {
    for await (const chunk of tap(observed(stream))) process.stdout.write(chunk);
  } finally {
    watch.stop();
  }
  if (ended) console.log(`# ended ${file}: ${ended}`);
  return { failed: failed || ended !== null, ended: ended !== null };
}

(async () => {
  let failures = 0;
  let ends = 0;
  for (const file of files) {
    const outcome = await runFile(file);
    if (outcome.failed) failures += 1;
    if (outcome.ended) ends += 1;
  }
  console.log(`# files ${files.length}, failed ${failures}, ended by the watch ${ends}`);
  process.exitCode = failures === 0 ? 0 : 1;
})();
