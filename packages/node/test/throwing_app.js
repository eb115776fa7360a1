'use strict';
// An app whose 'press' listener throws and which runs on, as Electron's main
// process does with an 'uncaughtException' handler. register.test.js runs
// it with the real helper and the presser; its last line is what it saw, as JSON.
const { register, unregisterAll } = require('..');
const { press, nextPress, nextRelease } = require('./support');

const caught = [];
process.on('uncaughtException', (err) => caught.push(err.message));

async function main() {
    const seen = [];
    let presses = 0;
    const hotkey = await register('Ctrl+Alt+T');
    hotkey.on('press', () => seen.push('press'));
    hotkey.on('press', () => {
        throw new Error(`listener ${++presses}`);
    });
    hotkey.on('release', () => seen.push('release'));
    for (let i = 0; i < 2; i++) {
        const released = nextRelease(hotkey);
        await press(0x54, 3);
        await released;
    }
    // The replies after it still come: another hotkey registers, and gets its press.
    const other = await register('Ctrl+Alt+U');
    const pressed = nextPress(other);
    await press(0x55, 3);
    await pressed;
    seen.push('other');
    await unregisterAll();
    return { seen, caught };
}

main().then((result) => console.log(JSON.stringify(result)), (err) => {
    console.log(JSON.stringify({ failed: err.message, caught }));
    process.exitCode = 1;
});
