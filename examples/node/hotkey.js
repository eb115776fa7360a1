'use strict';
// Ctrl+<key> as a system-wide hotkey for a Node.js or Electron app, through
// main2.exe: child_process and readline only, no native module.
const { spawn } = require('child_process');
const { EventEmitter } = require('events');
const readline = require('readline');

// Starts the helper for Ctrl + the key with virtual-key code `vk` (65 is A)
// and returns an emitter of:
//   'registered'          Ctrl+key is ours; a 'press' follows every press
//   'refused'             another program holds Ctrl+key, or `vk` is no key
//   'failed' (status)     the helper could not set itself up: '-2', or null
//                         when it ended without a status line
//   'press'               one press of Ctrl+key
//   'exit' (code, signal) the helper has ended
// stop() ends the helper with TerminateProcess: 'exit' then gives
// (null, 'SIGTERM'), and the helper's exit status is 1. If this process ends
// first, the helper goes with it: Node keeps its children in a job object
// that ends them when Node ends.
function watchHotkey(helperPath, vk) {
    const hotkey = new EventEmitter();
    // The helper reads nothing and writes no errors: 'ignore' hands it none
    // of our own handles.
    const child = spawn(helperPath, [String(vk)], { stdio: ['ignore', 'pipe', 'ignore'] });
    hotkey.pid = child.pid;
    hotkey.stop = () => child.kill();

    let status = null;
    // Every line ends in CR LF. crlfDelay: Infinity keeps CR LF one line
    // break even when the CR and the LF come in different reads.
    const lines = readline.createInterface({ input: child.stdout, crlfDelay: Infinity });
    lines.on('line', (line) => {
        if (status === null) {
            status = line;
            if (line === '0') hotkey.emit('registered');
            else if (line === '-1') hotkey.emit('refused');
            else hotkey.emit('failed', line);
        } else if (line === '786') {
            hotkey.emit('press');
        }
    });
    // 'close' comes after the last line has been read.
    child.on('close', (code, signal) => {
        if (status === null && signal === null) hotkey.emit('failed', null);
        hotkey.emit('exit', code, signal);
    });
    child.on('error', (err) => hotkey.emit('error', err));
    return hotkey;
}

module.exports = { watchHotkey };
