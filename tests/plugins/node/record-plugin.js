// A Node plugin that registers with its start arguments and appends every
// event it receives, and the plugin part of its registration information,
// to events.jsonl in its working folder.
'use strict';
const fs = require('fs');
const WebSocket = require('ws');

const args = {};
for (let i = 2; i + 1 < process.argv.length; i += 2)
    args[process.argv[i].replace(/^-/, '')] = process.argv[i + 1];

const record = (entry) => fs.appendFileSync('events.jsonl', JSON.stringify(entry) + '\n');
record({ event: 'started', plugin: JSON.parse(args.info).plugin });

const socket = new WebSocket('ws://127.0.0.1:' + args.port);
socket.on('open', () => socket.send(JSON.stringify({ event: args.registerEvent, uuid: args.pluginUUID })));
socket.on('message', (data) => {
    const message = JSON.parse(data.toString());
    record({ event: message.event, action: message.action, context: message.context });
});
socket.on('close', () => process.exit(0));
socket.on('error', () => process.exit(1));
