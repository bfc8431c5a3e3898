// How the extension starts zivorev-lsp and which documents it hands to it. Kept apart from
// extension.js, which needs VS Code, so that the test can check it with node alone.
'use strict';

const defaultCommand = 'zivorev-lsp';

// The server's command line: the `zivorev.server.path` setting, or zivorev-lsp from PATH. The
// server speaks over its standard streams.
function serverOptions(path) {
  const command = typeof path === 'string' && path.trim() !== '' ? path : defaultCommand;
  const executable = { command, args: ['--stdio'] };
  return { run: executable, debug: executable };
}

function clientOptions() {
  return {
    documentSelector: [
      { scheme: 'file', language: 'vok' },
      { scheme: 'untitled', language: 'vok' },
    ],
    diagnosticCollectionName: 'zivorev',
  };
}

module.exports = { defaultCommand, serverOptions, clientOptions };
