'use strict';
// The code blocks of the README's guide for the Electron team (everything
// before "## Developing the add-on"): each starts with a comment naming the
// file of the application it stands for, and is written there as it stands.
const fs = require('node:fs');
const path = require('node:path');

const readme = path.join(__dirname, '..', '..', 'README.md');

// The guide: the README up to its developers' part.
function guideText() {
  const text = fs.readFileSync(readme, 'utf8');
  return text.slice(0, text.indexOf('\n## Developing the add-on'));
}

function guideBlocks() {
  const guide = guideText();
  const blocks = [];
  const fence = /^ *```(\w*)\n([\s\S]*?)^ *```$/gm;
  for (let m; (m = fence.exec(guide));) {
    const name = /^\/\/ (\S+)/.exec(m[2]);
    blocks.push({ lang: m[1], file: name ? name[1] : null, code: m[2] });
  }
  return blocks;
}

// Writes every named block under `dir`; returns the blocks.
function writeBlocks(dir) {
  const blocks = guideBlocks();
  for (const b of blocks) {
    if (!b.file) continue;
    fs.mkdirSync(path.dirname(path.join(dir, b.file)), { recursive: true });
    fs.writeFileSync(path.join(dir, b.file), b.code);
  }
  return blocks;
}

// Indented command lines of the guide (four spaces or more, after a blank line).
function guideCommands() {
  return guideText().split('\n').filter((l) => /^ {4,}\S/.test(l) && !/^ *```/.test(l)).map((l) => l.trim());
}

module.exports = { guideText, guideBlocks, writeBlocks, guideCommands };

if (require.main === module) {
  const blocks = writeBlocks(process.argv[2]);
  console.log(`guide: ${blocks.filter((b) => b.file).length} code blocks written to ${process.argv[2]}`);
}
