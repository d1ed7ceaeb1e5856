'use strict';
// How the package reads the Buffer of Electron's getNativeWindowHandle()
// before the add-on's setRendererReference sees it: the handle in the
// platform's pointer size, little-endian; anything else passes unchanged.
const test = require('node:test');
const assert = require('node:assert/strict');
const { rendererReferenceArgument } = require('../../lib/window-handle');

const le = (bytes) => Buffer.from(bytes);

test('a Buffer of the platform pointer size becomes the handle; other values pass unchanged', () => {
  const odd = le([1, 2, 3]);
  const eight = le([0x34, 0x12, 0x0a, 0x00, 0, 0, 0, 0]);
  const four = le([0x34, 0x12, 0x0a, 0x00]);
  const cases = [
    ['ia32, 4 bytes', four, 'ia32', 0x000a1234],
    ['ia32, the top bit set', le([0xfe, 0xff, 0xff, 0xff]), 'ia32', 0xfffffffe],
    ['x64, 8 bytes', eight, 'x64', 0x000a1234],
    ['arm64, 8 bytes', eight, 'arm64', 0x000a1234],
    ['x64, a sign-extended handle keeps its 32 bits', le([0xfe, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff]), 'x64',
      0xfffffffe],
    ['ia32, 8 bytes is not a handle here', eight, 'ia32', eight],
    ['x64, 4 bytes is not a handle here', four, 'x64', four],
    ['3 bytes', odd, 'ia32', odd],
    ['a number', 0x1234, 'ia32', 0x1234],
    ['a string', '1234', 'ia32', '1234'],
    ['undefined', undefined, 'ia32', undefined],
    ['a Uint8Array that is not a Buffer', new Uint8Array(4), 'ia32', null],
  ];
  for (const [what, value, arch, expected] of cases) {
    const got = rendererReferenceArgument(value, arch);
    if (expected === null) assert.equal(got, value, what);
    else assert.deepEqual(got, expected, what);
  }
});

test('the platform of this process is the default', () => {
  const size = { ia32: 4, arm: 4, x64: 8, arm64: 8 }[process.arch];
  const handle = Buffer.alloc(size);
  handle.writeUInt32LE(0xbeef, 0);
  assert.equal(rendererReferenceArgument(handle), 0xbeef);
});
