'use strict';
// The bench's N hotkeys: one Node.js app on the npm package that registers
// many hotkeys at once, as a launcher or a macro tool does.
//   node node_hotkeys.js HELPER VK:MODIFIERS:ACCELERATOR...
// The combinations come from the bench, which presses them. Commands on
// standard input, one a line; answers on standard output, CR LF:
//   register N   the first N combinations at once, with Promise.all:
//                "registered MS PID...", MS from the first register() call
//                until every promise resolved, then each hotkey's pid (its
//                helper's: the bench counts the distinct ones)
//   unregister   "unregistered" once every hotkey is unregistered; the bench
//                then waits for the helper to end
// Every press writes "press I T" from hotkey I's 'press' callback, and every
// release "release I T" from its 'release' callback, T the callback's time in
// microseconds of the performance counter the bench reads (process.hrtime
// reads it too). A failure writes "failed MESSAGE". Writes "0" once it
// listens, and ends when its standard input closes.
const readline = require('readline');
const { register, unregisterAll, parse } = require('../../packages/node');

const [helper, ...table] = process.argv.slice(2);
const combinations = table.map((arg) => {
    const [, vk, modifiers, accelerator] = /^(\d+):(\d+):(.*)$/.exec(arg);
    return { vk: Number(vk), modifiers: Number(modifiers), accelerator };
});
// The bench presses vk with the modifiers: the accelerator must name them.
function mismatch({ accelerator, vk, modifiers }) {
    try {
        const p = parse(accelerator);
        return p.vk === vk && p.modifiers === modifiers ? null : `${accelerator} is ${p.vk}:${p.modifiers}, not ${vk}:${modifiers}`;
    } catch (err) {
        return err.message;
    }
}
const wrong = combinations.map(mismatch).find((why) => why);

const say = (line) => process.stdout.write(`${line}\r\n`);
const now = () => Number(process.hrtime.bigint() / 1000n);
let hotkeys = [];

async function registerAll(n) {
    const t0 = process.hrtime.bigint();
    // A cold Wine can take longer than the package's 5 s to start a helper.
    hotkeys = await Promise.all(combinations.slice(0, n).map(async (c, i) => {
        const hotkey = await register(c.accelerator, () => say(`press ${i} ${now()}`), { binaryPath: helper, timeoutMs: 30000 });
        hotkey.on('release', () => say(`release ${i} ${now()}`));
        return hotkey;
    }));
    const ms = Number(process.hrtime.bigint() - t0) / 1e6;
    say(`registered ${ms.toFixed(3)} ${hotkeys.map((h) => h.pid).join(' ')}`);
}

async function run(command) {
    const [verb, arg] = command.trim().split(' ');
    try {
        if (verb === 'register') await registerAll(Number(arg));
        else if (verb === 'unregister') {
            await Promise.all(hotkeys.map((h) => h.unregister()));
            hotkeys = [];
            say('unregistered');
        } else throw new Error(`no command ${JSON.stringify(command)}`);
    } catch (err) {
        // Promise.all gives up at the first refusal: end the helpers that did start.
        await unregisterAll();
        hotkeys = [];
        say(`failed ${err.message}`);
    }
}

// One command at a time, in the order they came.
let done = Promise.resolve();
const input = readline.createInterface({ input: process.stdin });
input.on('line', (line) => {
    done = done.then(() => run(line));
});
input.on('close', () => done.then(unregisterAll));
say(wrong ? `failed ${wrong}` : '0');
