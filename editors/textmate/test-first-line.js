// Checks what the grammar-test files cannot hold, since their first line is the test header: a
// "#!" line is a comment only as the first line of a document. Usage: node test-first-line.js
// GRAMMAR... Prints nothing and exits 0 when each grammar passes.
'use strict';
const fs = require('fs');
const path = require('path');
const vsctm = require('vscode-textmate');
const oniguruma = require('vscode-oniguruma');

const wasm = fs.readFileSync(require.resolve('vscode-oniguruma/release/onig.wasm')).buffer;
const onigLib = oniguruma.loadWASM(wasm).then(() => ({
  createOnigScanner: (patterns) => new oniguruma.OnigScanner(patterns),
  createOnigString: (text) => new oniguruma.OnigString(text),
}));

// Each line of the document, with the scope expected for its first character.
const document = [
  ['#!/usr/bin/env zivorev', 'comment.line.number-sign.shebang.vok'],
  ['print(1);', 'support.function.builtin.vok'],
  ['#!/usr/bin/env zivorev', 'invalid.illegal.character.vok'],
];

async function check(file) {
  const registry = new vsctm.Registry({
    onigLib,
    loadGrammar: async () => vsctm.parseRawGrammar(fs.readFileSync(file, 'utf8'), file),
  });
  const grammar = await registry.loadGrammar('source.vok');
  const failures = [];
  let stack = vsctm.INITIAL;
  document.forEach(([line, want], i) => {
    const result = grammar.tokenizeLine(line, stack);
    const first = result.tokens[0];
    if (!first.scopes.includes(want)) {
      failures.push(`${path.basename(file)}: line ${i + 1}: expected ${want}, got ${first.scopes}`);
    }
    if (i === 0 && first.endIndex !== line.length) {
      failures.push(`${path.basename(file)}: line 1: the #! line is not one token`);
    }
    stack = result.ruleStack;
  });
  return failures;
}

Promise.all(process.argv.slice(2).map(check)).then((results) => {
  const failures = results.flat();
  if (failures.length > 0) {
    console.error(failures.join('\n'));
    process.exit(1);
  }
});
