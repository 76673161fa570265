// A Node plugin that writes what it was started with to report.json in its
// working folder, then registers with its start arguments.
'use strict';
const fs = require('fs');
const WebSocket = require('ws');

const args = {};
for (let i = 2; i + 1 < process.argv.length; i += 2)
    args[process.argv[i].replace(/^-/, '')] = process.argv[i + 1];

fs.writeFileSync('report.json', JSON.stringify({
    arguments: process.argv.slice(1),
    PATH: process.env.PATH,
    folder: process.cwd(),
}));

const socket = new WebSocket('ws://127.0.0.1:' + args.port);
socket.on('open', () => socket.send(JSON.stringify({ event: args.registerEvent, uuid: args.pluginUUID })));
socket.on('close', () => process.exit(0));
socket.on('error', () => process.exit(1));
