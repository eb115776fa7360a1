'use strict';
// What the package's own code adds to a press on Linux, apart from the helper
// and the keys: the split that the bench's Node.js design cannot make.
//   node node_share.js [--presses N] [--gap MS] [--package DIR]
// A helper of this file's own (itself, run with --helper) answers the add
// and then writes "press 1" every MS ms, each write's time stamp on its
// standard error; the app, on the package in DIR (packages/node by default:
// another DIR times another version of it), time-stamps each line's arrival
// (node's own read done: the 'data' of the helper's standard output) and its
// 'press' callback. It prints the p50 and p90 of write -> callback, what
// node and the package take together, and arrival -> callback, the
// package's own code. Time stamps are process.hrtime's, one clock for both
// processes. The helper is started through a shell script: Linux alone.
const childProcess = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const util = require('util');

const { values } = util.parseArgs({
    options: {
        presses: { type: 'string', default: '1500' },
        gap: { type: 'string', default: '3' },
        package: { type: 'string', default: path.join(__dirname, '..', '..', 'packages', 'node') },
        helper: { type: 'boolean' },
    },
});
const presses = Number(values.presses);
const gapMs = Number(values.gap);
const now = () => process.hrtime.bigint();

// The helper: one add answered, then the presses, each written with a call of its own.
function helper() {
    let started = false;
    process.stdin.on('data', (chunk) => {
        const add = /^add (\d+) /m.exec(chunk.toString());
        if (!add || started) return;
        started = true;
        fs.writeSync(1, `registered ${add[1]}\n`);
        let left = presses;
        const tick = () => {
            const t = now();
            fs.writeSync(1, `press ${add[1]}\n`);
            fs.writeSync(2, `${t}\n`);
            if (--left > 0) setTimeout(tick, gapMs);
        };
        // Time for the app to settle after the answer.
        setTimeout(tick, 200);
    });
}

const quantiles = (us) => {
    // The first presses warm up the code.
    const sorted = us.slice(20).sort((a, b) => a - b);
    return `p50 ${sorted[sorted.length >> 1].toFixed(0)} µs, p90 ${sorted[Math.floor(sorted.length * 0.9)].toFixed(0)} µs`;
};

async function app() {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'node-share-'));
    const script = path.join(dir, 'helper');
    fs.writeFileSync(script, `#!/bin/sh\nexec "${process.execPath}" "${__filename}" --helper --presses ${presses} ` +
        `--gap ${gapMs}\n`, { mode: 0o755 });
    let stamps = '';
    let arrived = 0n;
    const spawn = childProcess.spawn;
    childProcess.spawn = function (...args) {
        const child = spawn.apply(this, args);
        child.stdout.prependListener('data', () => {
            arrived = now();
        });
        child.stderr.on('data', (chunk) => (stamps += chunk));
        return child;
    };
    const { register } = require(path.resolve(values.package));
    const called = [];
    const share = [];
    const hotkey = await register('Ctrl+A', () => {
        const t = now();
        called.push(t);
        share.push(Number(t - arrived) / 1000);
    }, { binaryPath: script });
    await new Promise((resolve) => {
        const poll = setInterval(() => {
            if (called.length < presses) return;
            clearInterval(poll);
            resolve();
        }, 50);
    });
    await hotkey.unregister();
    fs.rmSync(dir, { recursive: true, force: true });
    const written = stamps.trim().split('\n').map(BigInt);
    const whole = called.map((t, i) => Number(t - written[i]) / 1000);
    console.log(`${values.package}: write -> callback ${quantiles(whole)}; arrival -> callback (the package) ` +
        `${quantiles(share)}; ${presses} presses ${gapMs} ms apart`);
}

if (values.helper) helper();
else app();
