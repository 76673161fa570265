'use strict';
// Keys for a chat client's voice controls (mute, deafen, channels, ...).
// The client's local interface is not available on this system, so every
// press is answered with an alert on the key and a line in the program's log.
//
// Started as: node plugin.js -port <port> -pluginUUID <uuid> -registerEvent <event> -info <json>

function launchArguments(argv) {
    const values = {};
    for (let i = 0; i + 1 < argv.length; i += 2) {
        if (argv[i].startsWith('-'))
            values[argv[i].slice(1)] = argv[i + 1];
    }
    return values;
}

// The ws package of the system, else the runtime's own WebSocket.
function webSocketClass() {
    for (const name of ['ws', '/usr/share/nodejs/ws', '/usr/lib/nodejs/ws']) {
        try {
            const module = require(name);
            return module.WebSocket || module;
        } catch (error) {
            // try the next place
        }
    }
    if (typeof WebSocket !== 'undefined')
        return WebSocket;
    throw new Error('No WebSocket client found (install node-ws)');
}

function main() {
    const args = launchArguments(process.argv.slice(2));
    const port = Number(args.port);
    if (!Number.isInteger(port) || port <= 0 || port > 65535 || !args.pluginUUID || !args.registerEvent) {
        console.error('Usage: plugin.js -port <port> -pluginUUID <uuid> -registerEvent <event> -info <json>');
        process.exit(2);
    }

    const Socket = webSocketClass();
    const socket = new Socket(`ws://127.0.0.1:${port}`);
    const send = (object) => socket.send(JSON.stringify(object));

    socket.onopen = () => send({ event: args.registerEvent, uuid: args.pluginUUID });
    socket.onmessage = (message) => {
        let event;
        try {
            event = JSON.parse(String(message.data));
        } catch (error) {
            return;
        }
        if (event.event !== 'keyDown' || typeof event.context !== 'string')
            return;
        const action = typeof event.action === 'string' ? event.action : '';
        send({ event: 'showAlert', context: event.context });
        send({
            event: 'logMessage',
            payload: { message: `${action}: the chat client's local interface is unavailable on this system` },
        });
    };
    // The program closed the connection (or ended): so does the plugin.
    socket.onclose = () => process.exit(0);
    socket.onerror = () => {
        console.error(`Cannot reach the plugin server on port ${port}`);
        process.exit(1);
    };
}

main();
