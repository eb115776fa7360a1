'use strict';
// The bench's press → JavaScript design: a Node.js app on the npm package.
//   node node_peer.js HELPER VK
// Writes "0" once Ctrl+VK is registered, then "786 T" from its 'press'
// callback for every press and "release T" from its 'release' callback, T
// the callback's time in microseconds of the performance counter the bench
// times its keys by (process.hrtime reads it too), so that the bench can
// tell node's share from the helper's. Lines end in CR LF, as main2.exe's
// do. It lets go of the hotkey and ends when its standard input closes.
const { register } = require('../../packages/node');

// The helper the bench built, beside bench.exe: the package's own bin/ is
// filled only when it is packed.
const [helper, vk] = process.argv.slice(2);

const now = () => Number(process.hrtime.bigint() / 1000n);

// A cold Wine can take longer than the package's 5 s to start the helper.
register(Number(vk), () => {
    const t = now();
    process.stdout.write(`786 ${t}\r\n`);
}, { binaryPath: helper, timeoutMs: 30000 }).then(
    (hotkey) => {
        hotkey.on('release', () => {
            const t = now();
            process.stdout.write(`release ${t}\r\n`);
        });
        process.stdout.write('0\r\n');
        process.stdin.on('end', () => hotkey.unregister());
        process.stdin.resume();
    },
    (err) => {
        process.stdout.write(`-1 ${err.message}\r\n`);
        process.exitCode = 1;
    },
);
