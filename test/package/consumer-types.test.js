'use strict';
// The declarations as an application meets them: a TypeScript file in the
// clean folder that scripts/package.sh installed the tarball into imports the
// package by name and type-checks strictly against the installed index.d.ts.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const ts = require('typescript');

const root = path.resolve(__dirname, '..', '..');
const consumer = path.join(root, 'build', 'package', 'consumer');

test('an application file importing quorvane-native type-checks against the installed package', () => {
  assert.ok(fs.existsSync(path.join(consumer, 'node_modules', 'quorvane-native')),
    'build/package/consumer is made by scripts/package.sh');
  const file = path.join(consumer, 'app.ts');
  fs.writeFileSync(file, [
    "import { detectVM, getSystemInfo, init } from 'quorvane-native';",
    "init((name, payload) => { if (name === 'FOCUS_WINDOW') console.log(payload.executablePath); });",
    'const hits: string[] = detectVM().virtualBox.pnpDevices;',
    'void getSystemInfo().getRegistryRawData().then((r) => r.secureBoot === true || hits.length > 0);',
    '',
  ].join('\n'));
  const program = ts.createProgram([file], {
    strict: true,
    noEmit: true,
    module: ts.ModuleKind.CommonJS,
    moduleResolution: ts.ModuleResolutionKind.Node10,
    target: ts.ScriptTarget.ES2020,
    types: ['node'],
    typeRoots: [path.join(root, 'node_modules', '@types')],
  });
  const problems = ts.getPreEmitDiagnostics(program).map((d) => ts.flattenDiagnosticMessageText(d.messageText, '\n'));
  assert.deepEqual(problems, []);
  const declarations = path.join(consumer, 'node_modules', 'quorvane-native', 'index.d.ts');
  assert.ok(program.getSourceFiles().some((f) => path.resolve(f.fileName) === declarations),
    'the types came from the installed package');
});
