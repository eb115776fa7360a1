'use strict';
// What the package's tests share: the programs the build made, presses, and
// waits that always have a deadline.
//   HOTKEY_REPORTER_BINARY  main2.exe or main2 (the package's own override, so register() finds it)
//   HOTKEY_TEST_PRESSER     the presser, which presses key combinations for us (presser.cpp)
//   HOTKEY_TEST_STAND_IN    serve_stand_in, a helper that fails on demand (stand_in.cpp)
const assert = require('assert');
const childProcess = require('child_process');
const fs = require('fs');
const path = require('path');

// Every process the package starts, seen through the module it calls, with
// the options it was given and all that was written to its standard input.
const spawned = [];
const spawn = childProcess.spawn;
childProcess.spawn = function (...args) {
    const child = spawn.apply(this, args);
    child.options = args[2];
    child.sent = '';
    if (child.stdin) {
        const write = child.stdin.write;
        child.stdin.write = function (chunk, ...rest) {
            child.sent += chunk;
            return write.call(this, chunk, ...rest);
        };
    }
    spawned.push(child);
    return child;
};

// The helper a Hotkey runs in, as the package spawned it.
function helperOf(hotkey) {
    const child = spawned.find((c) => c.pid === hotkey.pid);
    assert.ok(child, `no helper with pid ${hotkey.pid} was spawned`);
    return child;
}

const DEADLINE_MS = 10000;
// Every wait's deadline is its own times HOTKEY_TEST_TIME_SCALE, which a run
// slower than this machine's sets: arm64 Node.js under qemu (tests/README.md).
const TIME_SCALE = Number(process.env.HOTKEY_TEST_TIME_SCALE) || 1;
const scaled = (ms) => ms * TIME_SCALE;

// Why the tests that start a helper cannot run here, or false: they need
// the program the build made for this platform and, on Linux, an X display.
function noHelperHere() {
    if (process.platform !== 'win32' && process.platform !== 'linux')
        return `they need the helper, which runs on Windows and Linux, not ${process.platform}`;
    if (!process.env.HOTKEY_REPORTER_BINARY)
        return 'they need the helper the build made: ctest names it in HOTKEY_REPORTER_BINARY';
    if (process.platform === 'linux' && !process.env.DISPLAY)
        return 'they need an X display: ctest runs them under scripts/under-xvfb.sh';
    return false;
}

// node:test's options for the tests that start a helper, and for those of one platform's helper.
const withHelper = { skip: noHelperHere() };
const onWindows = { skip: withHelper.skip || (process.platform !== 'win32' && "what they check is Windows' alone") };
const onLinux = { skip: withHelper.skip || (process.platform !== 'linux' && "what they check is Linux's alone") };

// The env value, or a test failure that says what to set.
function program(variable) {
    const value = process.env[variable];
    assert.ok(value, `${variable} must name the program (the build's ctest sets it)`);
    return value;
}

// Rejects when `promise` has not settled within `ms`.
function within(promise, what, ms = DEADLINE_MS) {
    ms = scaled(ms);
    let timer;
    const late = new Promise((_, reject) => {
        timer = setTimeout(() => reject(new Error(`${what}: nothing within ${ms} ms`)), ms);
    });
    return Promise.race([promise, late]).finally(() => clearTimeout(timer));
}

// Lines of a stream, LF or CR LF, one promise at a time.
class Lines {
    constructor(stream, what) {
        this.what = what;
        this.queue = [];
        this.waiting = [];
        let rest = '';
        stream.on('data', (chunk) => {
            rest += chunk.toString('utf8');
            for (let at; (at = rest.indexOf('\n')) !== -1; rest = rest.slice(at + 1)) this.#put(rest.slice(0, at).replace(/\r$/, ''));
        });
        stream.on('end', () => this.#put(null));
    }

    #put(line) {
        if (this.waiting.length) this.waiting.shift()(line);
        else this.queue.push(line);
    }

    // The next line; null once the stream has ended.
    next(ms = DEADLINE_MS) {
        if (this.queue.length) return Promise.resolve(this.queue.shift());
        return within(new Promise((resolve) => this.waiting.push(resolve)), `a line from ${this.what}`, ms);
    }
}

let presser = null;
// One line to the presser; resolves with the process.hrtime time (ms) just
// after its keys went.
async function presserDoes(line, answer) {
    if (!presser) {
        const child = spawn(program('HOTKEY_TEST_PRESSER'), [], { stdio: ['pipe', 'pipe', 'ignore'], windowsHide: true });
        presser = { child, lines: new Lines(child.stdout, 'the presser') };
        // Ends with its input, so it never keeps a test process alive.
        child.unref();
        child.stdout.unref();
        child.stdin.unref();
    }
    presser.child.stdin.write(`${line}\n`);
    const got = await presser.lines.next();
    const match = new RegExp(`^${answer} (\\d+)$`).exec(got || '');
    assert.ok(match, `the presser, for ${JSON.stringify(line)}: ${got}`);
    return Number(match[1]) / 1000;
}

// Presses vk, down and up, with the modifiers of the MOD_ bits `modifiers`
// (Ctrl alone by default, 0 for the key alone).
function press(vk, modifiers = 2) {
    return presserDoes(`${vk} ${modifiers}`, 'pressed');
}

// Holds the combination down until up() lets it go, the key first; holding
// it again is a key repeat.
function down(vk, modifiers) {
    return presserDoes(`down ${vk} ${modifiers}`, 'down');
}

function up(vk, modifiers) {
    return presserDoes(`up ${vk} ${modifiers}`, 'up');
}

// Linux: the presser grabs the combination as an X client of its own, and
// holds it on those keys whatever keyboard map comes later, until letGo().
function grab(vk, modifiers) {
    return presserDoes(`grab ${vk} ${modifiers}`, 'grabbed');
}

function letGo() {
    return presserDoes('let go', 'let go');
}

// Linux: setxkbmap on the test's display with these arguments; resolves once the server has the map.
async function setLayout(...args) {
    const child = spawn('setxkbmap', args, { stdio: ['ignore', 'ignore', 'pipe'] });
    let said = '';
    child.stderr.on('data', (chunk) => (said += chunk));
    const [code] = await endOf(child, `setxkbmap ${args.join(' ')}`);
    assert.strictEqual(code, 0, `setxkbmap ${args.join(' ')}: ${said}`);
}

function nowMs() {
    return Number(process.hrtime.bigint()) / 1e6;
}

// The next 'press' (or another event) of a hotkey; resolves with the nowMs() of its callback.
function nextPress(hotkey, what = hotkey.key, event = 'press') {
    return within(new Promise((resolve) => hotkey.once(event, () => resolve(nowMs()))), `a ${event} of ${what}`);
}

function nextRelease(hotkey, what = hotkey.key) {
    return nextPress(hotkey, what, 'release');
}

// The 'exit' of a hotkey; resolves with its [code, signal].
function nextExit(hotkey) {
    return within(new Promise((resolve) => hotkey.once('exit', (...args) => resolve(args))), `the 'exit' of ${hotkey.key}`);
}

// Linux: what /proc says of a process, or null when there is none.
function procStat(pid) {
    let text;
    try {
        text = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
    } catch {
        return null;
    }
    // Its name is in parentheses, and may hold blanks and parentheses itself.
    const close = text.lastIndexOf(')');
    const [state, ppid, pgid] = text.slice(close + 2).split(' ');
    return { pid: Number(pid), name: text.slice(text.indexOf('(') + 1, close), state, ppid: Number(ppid), pgid: Number(pgid) };
}

// Linux: every process below `pid`, its children, theirs and so on.
function descendants(pid) {
    const all = fs.readdirSync('/proc').filter((name) => /^\d+$/.test(name)).map(procStat).filter(Boolean);
    const below = new Set([pid]);
    const found = [];
    for (let grew = true; grew;) {
        grew = false;
        for (const each of all) {
            if (below.has(each.ppid) && !below.has(each.pid)) {
                below.add(each.pid);
                found.push(each);
                grew = true;
            }
        }
    }
    return found;
}

// Linux: the helper some process below `pid` started, once there is one; fails at the deadline.
async function helperBelow(pid, what, ms = DEADLINE_MS) {
    ms = scaled(ms);
    const deadline = Date.now() + ms;
    for (;;) {
        const helper = descendants(pid).find((each) => each.name === 'main2' && each.state !== 'Z');
        if (helper) return helper;
        assert.ok(Date.now() < deadline, `${what}: no main2 below process ${pid} after ${ms} ms`);
        await new Promise((resolve) => setTimeout(resolve, 20));
    }
}

// A process that has ended but not been reaped yet has gone as far as a test cares.
function running(pid) {
    try {
        process.kill(pid, 0);
    } catch (err) {
        if (err.code === 'ESRCH') return false;
        throw err;
    }
    return process.platform !== 'linux' || procStat(pid)?.state !== 'Z';
}

// Resolves once process `pid` has ended; fails at the deadline. Nobody tells
// us when a process we did not start ends, so look again shortly.
async function gone(pid, what = `process ${pid}`, ms = DEADLINE_MS) {
    ms = scaled(ms);
    const deadline = Date.now() + ms;
    while (running(pid)) {
        assert.ok(Date.now() < deadline, `${what} is still running after ${ms} ms`);
        await new Promise((resolve) => setTimeout(resolve, 20));
    }
}

// Whether a child process has ended (its exit seen by Node).
function ended(child) {
    return child.exitCode !== null || child.signalCode !== null;
}

// A child's [code, signal] once it has exited; fails at the deadline.
function endOf(child, what) {
    if (ended(child)) return Promise.resolve([child.exitCode, child.signalCode]);
    return within(new Promise((resolve) => child.once('exit', (...args) => resolve(args))), `${what}: its end`);
}

// For after(): a file's tests leave no helper running, once the last has had
// its time to end. One that a failed test left is ended here, so that it
// cannot keep this process alive.
async function noHelperLeft() {
    const deadline = Date.now() + scaled(DEADLINE_MS);
    const left = () => spawned.filter((child) => child.pid && !ended(child));
    while (left().length && Date.now() < deadline) await new Promise((resolve) => setTimeout(resolve, 20));
    const pids = left().map((child) => child.pid);
    for (const child of left()) child.kill();
    assert.deepStrictEqual(pids, [], 'helpers still running after the tests');
}

// The ids of the add commands sent to a helper, in order.
function addedIds(child) {
    return [...child.sent.matchAll(/^add (\d+) /gm)].map(([, id]) => Number(id));
}

// Linux: a display number nothing answers at, for NO_DISPLAY: no socket, no lock.
function deadDisplay() {
    for (let n = 90; ; n++)
        if (!fs.existsSync(`/tmp/.X11-unix/X${n}`) && !fs.existsSync(`/tmp/.X${n}-lock`)) return `:${n}`;
}

// The command, cli.js, as a terminal runs it.
const CLI = path.join(__dirname, '..', 'cli.js');

// The command running, its output read as lines; `platform` is what it is told process.platform is;
// `group`, on Linux: in a process group of its own, as a terminal starts a command.
function startCli(args, env = {}, platform = null, group = false) {
    const pretend = `Object.defineProperty(process, 'platform', { value: ${JSON.stringify(platform)} }); ` +
        `require(${JSON.stringify(CLI)});`;
    const child = childProcess.spawn(process.execPath, platform ? ['-e', pretend, ...args] : [CLI, ...args],
        { env: { ...process.env, ...env }, stdio: ['pipe', 'pipe', 'pipe'], windowsHide: true, detached: group });
    const run = { child, lines: new Lines(child.stdout, 'the command'), errors: new Lines(child.stderr, 'its stderr') };
    run.stderr = '';
    child.stderr.on('data', (chunk) => (run.stderr += chunk));
    // Its status once it has ended and all it wrote is read.
    run.exited = new Promise((resolve) => child.on('close', (code) => resolve(code)));
    return run;
}

// Runs fn with the environment variables of `vars` set to their values (undefined: not set), then as they were.
async function withEnvs(vars, fn) {
    const saved = Object.fromEntries(Object.keys(vars).map((name) => [name, process.env[name]]));
    const put = (values) => {
        for (const [name, value] of Object.entries(values)) {
            if (value === undefined) delete process.env[name];
            else process.env[name] = value;
        }
    };
    put(vars);
    try {
        return await fn();
    } finally {
        put(saved);
    }
}

// Runs fn with the environment variable `name` set to `value` (undefined: not set), then as it was.
function withEnv(name, value, fn) {
    return withEnvs({ [name]: value }, fn);
}

module.exports = {
    withHelper, onWindows, onLinux, spawned, helperOf, addedIds, program, within, Lines, press, down, up, grab, letGo,
    setLayout, nowMs, nextPress,
    nextRelease, nextExit, running, gone, ended, endOf, noHelperLeft, procStat, descendants, helperBelow, deadDisplay,
    withEnv, withEnvs, CLI, startCli, DEADLINE_MS,
};
