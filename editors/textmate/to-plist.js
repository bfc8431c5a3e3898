#!/usr/bin/env node
// Writes the JSON grammar as an XML property list, the .tmLanguage form that
// Sublime Text and TextMate load. Usage: node to-plist.js [output]; without an
// output path the property list goes to standard output.
'use strict';
const fs = require('fs');
const path = require('path');

function escapeXml(text) {
  return text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');
}

function render(value, indent) {
  const pad = '\t'.repeat(indent);
  if (typeof value === 'string') return `${pad}<string>${escapeXml(value)}</string>\n`;
  if (Array.isArray(value)) {
    return `${pad}<array>\n${value.map((v) => render(v, indent + 1)).join('')}${pad}</array>\n`;
  }
  if (value !== null && typeof value === 'object') {
    const entries = Object.entries(value).map(
      ([k, v]) => `${pad}\t<key>${escapeXml(k)}</key>\n${render(v, indent + 1)}`
    );
    return `${pad}<dict>\n${entries.join('')}${pad}</dict>\n`;
  }
  throw new Error(`cannot write ${JSON.stringify(value)} as a property list value`);
}

const grammar = JSON.parse(fs.readFileSync(path.join(__dirname, 'vok.tmLanguage.json'), 'utf8'));
const plist =
  '<?xml version="1.0" encoding="UTF-8"?>\n' +
  '<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">\n' +
  '<plist version="1.0">\n' +
  render(grammar, 0) +
  '</plist>\n';

if (process.argv[2]) fs.writeFileSync(process.argv[2], plist);
else process.stdout.write(plist);
