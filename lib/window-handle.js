'use strict';
// Electron hands a window out as a Buffer holding the native handle
// (BrowserWindow.getNativeWindowHandle()): the HWND in the platform's pointer
// size, little-endian, 4 bytes in a 32-bit x86 process and 8 in an x64 one.
// The add-on's export takes the handle as a number, so the package reads such
// a Buffer first; anything else goes to the export unchanged, which keeps its
// own rules (a number, or false).
const POINTER_BYTES = { ia32: 4, arm: 4, x64: 8, arm64: 8 };

// The argument for the add-on's setRendererReference: the handle as a number
// when `value` is a Buffer of this platform's pointer size, else `value`
// itself (a Buffer of another length then reaches the export as a Buffer,
// and the export answers false). Of either width only the low 32 bits are
// read: a window handle has 32 significant bits on 64-bit Windows too (the
// upper half is their sign extension), and the x64 add-on sign-extends the
// number back to the handle.
function rendererReferenceArgument(value, arch = process.arch) {
  if (!Buffer.isBuffer(value) || value.length !== POINTER_BYTES[arch]) return value;
  return value.readUInt32LE(0);
}

module.exports = { POINTER_BYTES, rendererReferenceArgument };
