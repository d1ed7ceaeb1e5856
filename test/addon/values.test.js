'use strict';
// The value rules, run through the same converters the exports use.
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadHelper } = require('./support');

const { values } = loadHelper();

test('wide text reaches script with the same characters', () => {
  const cases = [
    ['', 'empty'],
    ['C:\\Windows\\System32\\kernel32.dll', 'ascii'],
    ['C:\\Users\\Zoë\\Café\\résumé.pdf', 'accented'],
    ['Ελληνικά и кириллица 中文 文件.txt', 'non-Latin'],
    ['emoji \u{1F600} and \u{10FFFF}', 'surrogate pairs'],
  ];
  for (const [text, what] of cases) assert.equal(values.wideText(text), text, what);
});

test('an unpaired surrogate becomes U+FFFD', () => {
  assert.equal(values.wideText('a\uD800b'), 'a\uFFFDb');
  assert.equal(values.wideText('\uDC00'), '\uFFFD');
  assert.equal(values.wideText('end\uDBFF'), 'end\uFFFD');
});

test('numbers: unsigned 32-bit exact, 64-bit rounded, zero as absent', () => {
  assert.equal(values.unsigned32(0x80000000), 2147483648);
  assert.equal(values.unsigned32(4294967295), 4294967295);
  assert.equal(values.unsigned64(2n ** 64n - 1n), 18446744073709551616);
  assert.equal(values.unsigned64(2n ** 53n + 1n), 9007199254740992);
  assert.equal(values.zeroAsAbsent(0n), null);
  assert.equal(values.zeroAsAbsent(1n), 1);
});

test('a six-byte block becomes a Buffer of those bytes', () => {
  const b = values.bytes(['2', '252', '0', '0', '0', '255']);
  assert.ok(Buffer.isBuffer(b));
  assert.deepEqual([...b], [2, 252, 0, 0, 0, 255]);
});

test('lists keep their order; sets are byte-wise ordered without duplicates', () => {
  assert.deepEqual(values.textList([]), []);
  assert.deepEqual(values.textList(['b', 'a', 'b']), ['b', 'a', 'b']);
  assert.deepEqual(values.textSet([]), []);
  assert.deepEqual(values.textSet(['b', 'a', 'B']), ['B', 'a', 'b']);
  // Byte-wise on UTF-8: é (C3 A9) sorts after z, and duplicates collapse.
  assert.deepEqual(values.textSet(['é', 'z', 'a', 'z']), ['a', 'z', 'é']);
});

test('records keep key order; an absent optional text is null in its place', () => {
  const r = values.record('');
  assert.deepEqual(Object.keys(r), ['present', 'absent']);
  assert.equal(r.present, '');
  assert.equal(r.absent, null);
  assert.notEqual(values.record('x'), values.record('x'), 'every conversion is a fresh object');
});
