'use strict';
// Shows readings of this computer on the keys that hold its actions: CPU
// load, memory and disk use, temperature, clock, power, network traffic and
// the time. Updates every second while at least one such key is visible.
//
// Started as: node plugin.js -port <port> -pluginUUID <uuid> -registerEvent <event> -info <json>

const fs = require('fs');

const INTERVAL_MS = 1000;
const UNAVAILABLE = 'n/a';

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

function readText(path) {
    try {
        return fs.readFileSync(path, 'utf8');
    } catch (error) {
        return null;
    }
}

function percent(part, whole) {
    return whole > 0 ? `${Math.round((part / whole) * 100)}%` : UNAVAILABLE;
}

// Counters that need the previous reading to give a rate.
const previous = { cpu: null, power: null, network: null };

function cpuLoad() {
    const stat = readText('/proc/stat');
    if (!stat)
        return UNAVAILABLE;
    const fields = stat.split('\n')[0].trim().split(/\s+/).slice(1).map(Number);
    const idle = fields[3] + (fields[4] || 0);
    const total = fields.reduce((sum, value) => sum + value, 0);
    const last = previous.cpu || { idle: 0, total: 0 };
    previous.cpu = { idle, total };
    const busy = (total - last.total) - (idle - last.idle);
    return percent(busy, total - last.total);
}

function memoryUse() {
    const info = readText('/proc/meminfo');
    if (!info)
        return UNAVAILABLE;
    const value = (name) => {
        const match = info.match(new RegExp(`^${name}:\\s+(\\d+)`, 'm'));
        return match ? Number(match[1]) : NaN;
    };
    const total = value('MemTotal');
    const available = value('MemAvailable');
    return Number.isNaN(total) || Number.isNaN(available) ? UNAVAILABLE : percent(total - available, total);
}

function diskUse() {
    if (typeof fs.statfsSync !== 'function')
        return UNAVAILABLE;
    try {
        const s = fs.statfsSync('/');
        const used = s.blocks - s.bfree;
        return percent(used, used + s.bavail);
    } catch (error) {
        return UNAVAILABLE;
    }
}

function cpuTemperature() {
    let zones = [];
    try {
        zones = fs.readdirSync('/sys/class/thermal').filter((name) => name.startsWith('thermal_zone')).sort();
    } catch (error) {
        return UNAVAILABLE;
    }
    for (const zone of zones) {
        const text = readText(`/sys/class/thermal/${zone}/temp`);
        const milli = text === null ? NaN : Number(text.trim());
        if (!Number.isNaN(milli))
            return `${Math.round(milli / 1000)}\u00b0C`;
    }
    return UNAVAILABLE;
}

function cpuClock() {
    const info = readText('/proc/cpuinfo');
    const speeds = info ? [...info.matchAll(/^cpu MHz\s*:\s*([\d.]+)/gm)].map((m) => Number(m[1])) : [];
    if (speeds.length === 0)
        return UNAVAILABLE;
    return `${Math.round(speeds.reduce((sum, value) => sum + value, 0) / speeds.length)} MHz`;
}

function cpuPower() {
    const text = readText('/sys/class/powercap/intel-rapl:0/energy_uj');
    const energy = text === null ? NaN : Number(text.trim());
    if (Number.isNaN(energy))
        return UNAVAILABLE;
    const now = Date.now();
    const last = previous.power;
    previous.power = { energy, now };
    if (!last || energy < last.energy || now <= last.now)
        return UNAVAILABLE;
    return `${((energy - last.energy) / 1000 / (now - last.now)).toFixed(1)} W`;
}

function rate(bytesPerSecond) {
    if (bytesPerSecond >= 1024 * 1024)
        return `${(bytesPerSecond / 1024 / 1024).toFixed(1)} MB/s`;
    return `${Math.round(bytesPerSecond / 1024)} KB/s`;
}

function networkTraffic() {
    const dev = readText('/proc/net/dev');
    if (!dev)
        return UNAVAILABLE;
    let bytes = 0;
    for (const line of dev.split('\n').slice(2)) {
        const [name, rest] = line.split(':');
        if (!rest || name.trim() === 'lo')
            continue;
        const fields = rest.trim().split(/\s+/).map(Number);
        bytes += fields[0] + fields[8];
    }
    const now = Date.now();
    const last = previous.network;
    previous.network = { bytes, now };
    if (!last || bytes < last.bytes || now <= last.now)
        return rate(0);
    return rate(((bytes - last.bytes) * 1000) / (now - last.now));
}

function timeOfDay() {
    const now = new Date();
    return `${String(now.getHours()).padStart(2, '0')}:${String(now.getMinutes()).padStart(2, '0')}`;
}

// Action UUID: label shown above the reading, and the reading.
const READINGS = {
    'com.brightwell.stream.cpu': ['CPU', cpuLoad],
    'com.brightwell.stream.memory': ['RAM', memoryUse],
    'com.brightwell.stream.PhysicalDisk': ['Disk', diskUse],
    'com.brightwell.stream.cpu.temperature': ['Temp', cpuTemperature],
    'com.brightwell.stream.Cpu_Clock': ['Clock', cpuClock],
    'com.brightwell.stream.Cpu_Package_Power': ['Power', cpuPower],
    'com.brightwell.stream.NetWork': ['Net', networkTraffic],
    'com.brightwell.stream.Gpu_Core_Clock': ['GPU', () => UNAVAILABLE],
    'com.brightwell.stream.Gpu_Core_Utility': ['GPU', () => UNAVAILABLE],
    'com.brightwell.stream.Gpu_Memory_Clock': ['VRAM', () => UNAVAILABLE],
    'com.brightwell.stream.Gpu_Memory_Utility': ['VRAM', () => UNAVAILABLE],
    'com.tollmark.keyvane.time.action1': ['', timeOfDay],
};

function main() {
    const args = launchArguments(process.argv.slice(2));
    const port = Number(args.port);
    if (!Number.isInteger(port) || port <= 0 || port > 65535 || !args.pluginUUID || !args.registerEvent) {
        console.error('Usage: plugin.js -port <port> -pluginUUID <uuid> -registerEvent <event> -info <json>');
        process.exit(2);
    }

    const Socket = webSocketClass();
    const socket = new Socket(`ws://127.0.0.1:${port}`);
    const visible = new Map(); // context -> action
    let timer = null;

    const send = (object) => socket.send(JSON.stringify(object));

    // Reads every visible action once and sends each key its title.
    const update = (contexts) => {
        const values = new Map();
        for (const context of contexts) {
            const action = visible.get(context);
            const reading = READINGS[action];
            if (!reading)
                continue;
            if (!values.has(action))
                values.set(action, reading[1]());
            const title = reading[0] ? `${reading[0]}\n${values.get(action)}` : values.get(action);
            send({ event: 'setTitle', context, payload: { title, target: 0 } });
        }
    };

    const schedule = () => {
        if (visible.size > 0 && timer === null)
            timer = setInterval(() => update([...visible.keys()]), INTERVAL_MS);
        else if (visible.size === 0 && timer !== null) {
            clearInterval(timer);
            timer = null;
        }
    };

    socket.onopen = () => send({ event: args.registerEvent, uuid: args.pluginUUID });
    socket.onmessage = (message) => {
        let event;
        try {
            event = JSON.parse(String(message.data));
        } catch (error) {
            return;
        }
        if (event.event === 'willAppear' && typeof event.context === 'string') {
            visible.set(event.context, event.action);
            update([event.context]);
        } else if (event.event === 'willDisappear') {
            visible.delete(event.context);
        }
        schedule();
    };
    // The program closed the connection (or ended): so does the plugin.
    socket.onclose = () => process.exit(0);
    socket.onerror = () => {
        console.error(`Cannot reach the plugin server on port ${port}`);
        process.exit(1);
    };
}

main();
