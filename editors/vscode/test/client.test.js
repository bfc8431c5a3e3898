// Checks the VS Code extension without VS Code: its manifest, its client configuration, and
// that the command line the client would run starts a server that answers `initialize`.
//
//   node editors/vscode/test/client.test.js path/to/zivorev-lsp
//
// Prints nothing and exits 0 when everything holds.
'use strict';

const assert = require('assert');
const fs = require('fs');
const path = require('path');
const { spawn } = require('child_process');

const root = path.join(__dirname, '..');
const manifest = JSON.parse(fs.readFileSync(path.join(root, 'package.json'), 'utf8'));
const { defaultCommand, serverOptions, clientOptions } = require('../client-config');

// The manifest: the language, its grammar, the problem matcher, and the client's entry point.
const language = manifest.contributes.languages.find((l) => l.id === 'vok');
assert.ok(language, 'the manifest contributes the language vok');
assert.deepStrictEqual(language.extensions, ['.vok']);
for (const file of [language.configuration, manifest.contributes.grammars[0].path,
                    manifest.main]) {
  assert.ok(fs.existsSync(path.join(root, file)), file + ' exists');
}
assert.strictEqual(manifest.contributes.grammars[0].scopeName, 'source.vok');
assert.ok(manifest.contributes.problemMatchers.some((m) => m.name === 'zivorev-check'),
          'the problem matcher $zivorev-check is still there');
assert.ok(manifest.activationEvents.includes('onLanguage:vok'),
          'the extension starts with the first Vok document');
assert.ok(manifest.dependencies['vscode-languageclient'], 'the client library is a dependency');
const setting = manifest.contributes.configuration.properties['zivorev.server.path'];
assert.strictEqual(setting.default, defaultCommand, 'the setting defaults to zivorev-lsp');

// The entry point reads that setting and hands it to the client configuration.
const extension = fs.readFileSync(path.join(root, manifest.main), 'utf8');
assert.match(extension, /require\('vscode-languageclient\/node'\)/);
assert.match(extension, /getConfiguration\('zivorev'\)\.get\('server\.path'\)/);
assert.match(extension, /serverOptions\(path\)/);

// The client configuration.
assert.strictEqual(serverOptions(undefined).run.command, 'zivorev-lsp');
assert.strictEqual(serverOptions('  ').run.command, 'zivorev-lsp');
assert.strictEqual(serverOptions('/opt/bin/zivorev-lsp').run.command, '/opt/bin/zivorev-lsp');
assert.deepStrictEqual(serverOptions(undefined).debug, serverOptions(undefined).run);
const selector = clientOptions().documentSelector;
assert.ok(selector.every((s) => s.language === 'vok'), 'only Vok documents go to the server');
assert.deepStrictEqual(selector.map((s) => s.scheme).sort(), ['file', 'untitled']);

// The command line as the client runs it, with the server named by the setting.
const server = process.argv[2];
assert.ok(server, 'usage: client.test.js path/to/zivorev-lsp');
const { command, args } = serverOptions(path.resolve(server)).run;
const child = spawn(command, args, { stdio: ['pipe', 'pipe', 'inherit'] });
const body = JSON.stringify({ jsonrpc: '2.0', id: 1, method: 'initialize',
                              params: { processId: null, capabilities: {} } });
child.stdin.write(`Content-Length: ${Buffer.byteLength(body)}\r\n\r\n${body}`);
let output = '';
const timer = setTimeout(() => {
  child.kill();
  assert.fail('the server did not answer initialize');
}, 30000);
child.stdout.on('data', (chunk) => {
  output += chunk;
  const start = output.indexOf('\r\n\r\n');
  if (start < 0) return;
  let reply;
  try {
    reply = JSON.parse(output.slice(start + 4));
  } catch (e) {
    return; // not all of it yet
  }
  clearTimeout(timer);
  assert.strictEqual(reply.id, 1);
  assert.ok(reply.result.capabilities.hoverProvider, 'the server offers hover');
  child.stdin.end(); // the server ends with the end of its input
});
child.on('exit', () => clearTimeout(timer));
