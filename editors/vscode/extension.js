// The Vok extension's client: starts zivorev-lsp for .vok documents.
'use strict';

const vscode = require('vscode');
const { LanguageClient } = require('vscode-languageclient/node');
const { serverOptions, clientOptions } = require('./client-config');

let client;

function activate(context) {
  const path = vscode.workspace.getConfiguration('zivorev').get('server.path');
  client = new LanguageClient('zivorev', 'Vok language server', serverOptions(path),
                              clientOptions());
  context.subscriptions.push(client);
  return client.start();
}

function deactivate() {
  return client ? client.stop() : undefined;
}

module.exports = { activate, deactivate };
