'use strict';
// Uses hotkey.js as an app would:
//   node example.js HELPER VK PRESSES kill|exit [LOG]
// Reports every event, and after PRESSES presses either ends the helper with
// stop() ('kill') or just exits and leaves the helper to Node's job ('exit').
// A refused or failed hotkey ends it at once. Events go to the console, or
// to the file LOG when given.
const fs = require('fs');
const { watchHotkey } = require('./hotkey');

const [helperPath, vk, presses, ending, logPath] = process.argv.slice(2);
const report = logPath ? (text) => fs.appendFileSync(logPath, text + '\n') : (text) => console.log(text);

const hotkey = watchHotkey(helperPath, Number(vk));
report(`started pid ${hotkey.pid}`);
let count = 0;
hotkey.on('registered', () => report('registered'));
hotkey.on('refused', () => {
    report('refused');
    hotkey.stop();
});
hotkey.on('failed', (status) => {
    report(`failed ${status}`);
    hotkey.stop();
});
hotkey.on('press', () => {
    report(`press ${++count}`);
    if (count < Number(presses)) return;
    if (ending === 'kill') hotkey.stop();
    else process.exit(0);
});
hotkey.on('exit', (code, signal) => report(`exit ${code} ${signal}`));
hotkey.on('error', (err) => {
    report(`error ${err.message}`);
    process.exitCode = 1;
});
