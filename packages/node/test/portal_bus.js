'use strict';
// A private session bus with the desktop portal's stand-in on it
// (tests/linux/portal/README.md), as tests/linux/portal/portal_bus.cpp
// starts them for the C++ tests: dbus-daemon on a copy of session.conf, the
// stand-in on that bus, and its control socket, on which a test plays the
// user's answers and the desktop's presses.
//   HOTKEY_TEST_PORTAL  the stand-in's folder, tests/linux/portal
const assert = require('assert');
const childProcess = require('child_process');
const fs = require('fs');
const net = require('net');
const os = require('os');
const path = require('path');
const { within, Lines, withHelper, ended, DEADLINE_MS } = require('./support');

// Debian's, which has python3-dbus and python3-gi.
const PYTHON = '/usr/bin/python3';

// node:test's options for the tests that need the stand-in.
const withPortal = {
    skip: withHelper.skip || (process.platform !== 'linux' && 'the desktop portal is Linux\'s') ||
        (!process.env.HOTKEY_TEST_PORTAL && 'they need the portal stand-in: ctest names its folder in HOTKEY_TEST_PORTAL'),
};

// Resolves once `child` has ended; at the deadline it is killed.
function ending(child, what) {
    if (ended(child)) return Promise.resolve();
    const exited = new Promise((resolve) => child.once('exit', resolve));
    return within(exited, what).catch(() => {
        child.kill('SIGKILL');
        return exited;
    });
}

class PortalBus {
    #dir;
    #daemon = null;
    #standIn = null;
    #socket = null;
    #replies = null;

    /**
     * A bus and the stand-in on it, listening: `runs` are control lines it
     * carries out before it takes the portal's name (`mode global-shortcuts off`).
     * @param {...string} runs
     * @returns {Promise<PortalBus>}
     */
    static async start(...runs) {
        const bus = new PortalBus();
        try {
            await bus.#start(runs);
        } catch (err) {
            await bus.close();
            throw err;
        }
        return bus;
    }

    async #start(runs) {
        const folder = process.env.HOTKEY_TEST_PORTAL;
        // Its services/ empty: the bus starts nothing of the machine's, its own portal least of all.
        this.#dir = fs.mkdtempSync(path.join(os.tmpdir(), 'portal-bus-'));
        fs.copyFileSync(path.join(folder, 'session.conf'), path.join(this.#dir, 'session.conf'));
        fs.mkdirSync(path.join(this.#dir, 'services'));
        // It prints its address once it listens, on a pipe of its own.
        this.#daemon = childProcess.spawn('dbus-daemon',
            [`--config-file=${path.join(this.#dir, 'session.conf')}`, '--nofork', '--print-address=3'],
            { stdio: ['ignore', 'ignore', 'ignore', 'pipe'] });
        const address = await new Lines(this.#daemon.stdio[3], 'dbus-daemon').next();
        assert.ok(address, 'dbus-daemon printed no address');
        this.address = address;

        const control = path.join(this.#dir, 'control.sock');
        this.#standIn = childProcess.spawn(PYTHON,
            [path.join(folder, 'portal_stand_in.py'), '--control', control, ...runs.flatMap((line) => ['--run', line])],
            { env: { ...process.env, DBUS_SESSION_BUS_ADDRESS: address }, stdio: ['ignore', 'ignore', 'inherit'] });
        // The socket appears once it listens, and that is after it owns the portal's name.
        const deadline = Date.now() + DEADLINE_MS;
        for (;;) {
            try {
                this.#socket = await new Promise((resolve, reject) => {
                    const socket = net.createConnection(control, () => resolve(socket));
                    socket.once('error', reject);
                });
                break;
            } catch (err) {
                assert.ok(err.code === 'ENOENT' || err.code === 'ECONNREFUSED', `the stand-in's control socket: ${err}`);
                assert.strictEqual(this.#standIn.exitCode, null, 'the stand-in ended before it listened');
                assert.ok(Date.now() < deadline, `no stand-in listened on ${control} within ${DEADLINE_MS} ms`);
                await new Promise((resolve) => setTimeout(resolve, 20));
            }
        }
        this.#replies = new Lines(this.#socket, 'the stand-in');
    }

    /**
     * One control line; resolves with the stand-in's reply.
     * @param {string} line
     * @returns {Promise<string>}
     */
    async control(line) {
        this.#socket.write(`${line}\n`);
        const reply = await this.#replies.next();
        assert.ok(reply !== null, `the stand-in closed its socket at ${JSON.stringify(line)}`);
        return reply;
    }

    /** A control line the stand-in must answer "ok". */
    async ok(line) {
        assert.strictEqual(await this.control(line), 'ok', line);
    }

    /** Every call to the portal so far (not the bus's own, nor properties), in order. */
    async calls() {
        return JSON.parse(await this.control('calls'))
            .filter((call) => !['org.freedesktop.DBus', 'org.freedesktop.DBus.Properties'].includes(call.interface));
    }

    /** Every session so far, the newest last. */
    async sessions() {
        return JSON.parse(await this.control('sessions'));
    }

    /** Ends the stand-in and the bus, and removes their folder; harmless when they have ended. */
    async close() {
        if (this.#socket) this.#socket.destroy();
        for (const [child, what] of [[this.#standIn, 'the stand-in'], [this.#daemon, 'dbus-daemon']]) {
            if (!child) continue;
            child.kill();
            await ending(child, what);
        }
        if (this.#dir) fs.rmSync(this.#dir, { recursive: true, force: true });
    }
}

/**
 * A bus with the portal's stand-in, `runs` its modes, for fn; ended however fn ends.
 * @template T
 * @param {string[]} runs
 * @param {(bus: PortalBus) => Promise<T>} fn
 * @returns {Promise<T>}
 */
async function onBus(runs, fn) {
    const bus = await PortalBus.start(...runs);
    try {
        return await fn(bus);
    } finally {
        await bus.close();
    }
}

module.exports = { PortalBus, onBus, withPortal };
