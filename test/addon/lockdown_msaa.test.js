'use strict';
// Accessibility-query blocking in the Windows Node host: test windows of the
// main thread (and one of another thread) answer WM_GETOBJECT with a known
// value from their own procedure, so a refused query is told apart by its 0.
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadAddon, loadHelper } = require('./support');

const m = loadAddon();
const h = loadHelper();

const WM_GETOBJECT = 0x3d;
const WM_USER = 0x400;
const OBJID_CLIENT = -4;
const ANSWER = h.windows.queryAnswer;

let own = 0;
let ownProcedure = 0;

test.before(() => {
  own = h.windows.create(300, 20, 120, 80);
  assert.ok(own, 'window created');
  ownProcedure = h.windows.procedure(own);
  assert.equal(ownProcedure, h.windows.ownProcedure());
  assert.equal(h.windows.isUnicode(own), true);
});

test.after(() => {
  m.stopMSAABlocking();
  h.windows.close(own);
});

const query = (w) => h.windows.send(w, WM_GETOBJECT, 0, OBJID_CLIENT);

test('stop without a hook answers true, and queries are answered by the window', () => {
  assert.equal(m.stopMSAABlocking(), true);
  h.windows.takeReceived(own);
  assert.equal(query(own), ANSWER);
  assert.deepEqual(h.windows.takeReceived(own), [WM_GETOBJECT]);
});

test('while blocking, queries to an own window are refused one by one, its procedure back after each', (t) => {
  assert.equal(m.startMSAABlocking(), true);
  t.after(() => m.stopMSAABlocking());
  h.windows.takeReceived(own);
  for (const round of [1, 2, 3]) {
    assert.equal(query(own), 0, `query ${round} refused`);
    assert.equal(h.windows.procedure(own), ownProcedure, `own procedure back after query ${round}`);
    assert.equal(h.windows.isUnicode(own), true, `still a Unicode window after query ${round}`);
  }
  assert.deepEqual(h.windows.takeReceived(own), [], 'no query reached the window');
});

test('while blocking, other messages reach the window unchanged', (t) => {
  assert.equal(m.startMSAABlocking(), true);
  t.after(() => m.stopMSAABlocking());
  h.windows.takeReceived(own);
  assert.equal(h.windows.send(own, WM_USER + 5, 0, 41), 42);
  assert.equal(h.windows.send(own, WM_USER + 6, 0, -8), -7);
  assert.equal(h.windows.procedure(own), ownProcedure, 'never replaced');
  assert.equal(query(own), 0);
  assert.equal(h.windows.send(own, WM_USER + 7, 0, 1), 2, 'a message after a refused query reaches the window');
  assert.deepEqual(h.windows.takeReceived(own), [WM_USER + 5, WM_USER + 6, WM_USER + 7]);
});

test('windows of other threads are never replaced', (t) => {
  const elsewhere = h.windows.createOnOtherThread();
  assert.ok(elsewhere);
  t.after(() => h.windows.close(elsewhere));
  const procedure = h.windows.procedure(elsewhere);
  assert.equal(m.startMSAABlocking(), true);
  t.after(() => m.stopMSAABlocking());
  h.windows.takeReceived(elsewhere);
  assert.equal(query(elsewhere), ANSWER);
  assert.equal(query(elsewhere), ANSWER);
  assert.deepEqual(h.windows.takeReceived(elsewhere), [WM_GETOBJECT, WM_GETOBJECT]);
  assert.equal(h.windows.procedure(elsewhere), procedure);
});

test('a second start installs no second hook: one stop ends the blocking', () => {
  assert.equal(m.startMSAABlocking(), true);
  assert.equal(m.startMSAABlocking(), true);
  assert.equal(query(own), 0);
  assert.equal(m.stopMSAABlocking(), true);
  h.windows.takeReceived(own);
  assert.equal(query(own), ANSWER, 'answered by the window after one stop');
  assert.deepEqual(h.windows.takeReceived(own), [WM_GETOBJECT]);
  assert.equal(m.stopMSAABlocking(), true, 'stop again, without a hook');
});
