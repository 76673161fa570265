// A plugin process as a plugin author writes one: registers with the
// arguments it was started with, prints every frame it receives on one line,
// answers a key press with a title and some garbage, and ends when the
// server closes the connection.
'use strict';
const WebSocket = require('ws');

const args = {};
for (let i = 2; i + 1 < process.argv.length; i += 2)
    args[process.argv[i].replace(/^-/, '')] = process.argv[i + 1];

const socket = new WebSocket('ws://127.0.0.1:' + args.port);
socket.on('open', () => {
    socket.send(JSON.stringify({ event: args.registerEvent, uuid: args.pluginUUID }));
    process.stdout.write('open\n');
});
socket.on('message', (data) => {
    const text = data.toString();
    process.stdout.write(text + '\n');
    const message = JSON.parse(text);
    if (message.event === 'keyDown') {
        socket.send('not json');
        socket.send(JSON.stringify([1, 2]));
        socket.send(JSON.stringify({ event: 'setTitle', context: message.context, payload: { title: 'pressed' } }));
        socket.send(JSON.stringify({ event: 'setImage', context: 'someone-else', payload: { image: 'x' } }));
        socket.send(JSON.stringify({ event: 'setState', context: message.context, payload: { state: 1 } }));
    } else if (message.event === 'dialRotate') {
        socket.send(JSON.stringify({ event: 'showOk', context: message.context }));
    }
});
socket.on('close', () => process.exit(0));
socket.on('error', (error) => {
    process.stderr.write(String(error) + '\n');
    process.exit(1);
});
