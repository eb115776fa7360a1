#!/usr/bin/env node
'use strict';
// hotkey-reporter [--app-id ID] [--release] ACCELERATOR...: registers each,
// then writes the normalised key of every press on a line of its own (and of
// every release, with --release) until it is interrupted or its standard
// input ends; on standard error, the shortcut the desktop bound for each,
// and a hotkey that stops firing or fires again. Hotkeys for a shell script
// or any language in one line, and the way to try the package before
// writing code.

const util = require('util');
const { register, unregisterAll, parse } = require('./index.js');
const { ERRORS } = require('./errors.js');
const { GRAMMAR } = require('./keys.js');
const { APP_ID_VARIABLE, checkAppId, appIdOf } = require('./desktop.js');
const { PLATFORMS } = require('./platform.js');

// The arches the package runs on Linux, from its table of platforms: "x64 or arm64".
const LINUX_ARCHES = PLATFORMS.filter((row) => row.platform === 'linux').map((row) => row.arch).join(' or ');

// Exit statuses: the command's own, then one per error code; --help and the README list them.
const STATUSES = [
    [0, null, 'interrupted, its standard input ended, or the reader of its output went away'],
    [1, null, 'the helper ended while the command ran, so its hotkeys were gone (or a fault of the command)'],
    [2, null, 'no accelerator given, an option it does not know, or an app id that is none'],
    ...ERRORS.map(({ code, status, meaning }) => [status, code, meaning]),
];
const EXIT = Object.fromEntries(ERRORS.map(({ code, status }) => [code, status]));

// A status and what it means, wrapped at 79 columns under the meaning's start.
function statusLines([status, code, meaning]) {
    const lines = [];
    let line = `  ${String(status).padStart(2)} `;
    for (const word of `${code ? `${code}: ` : ''}${meaning}`.split(' ')) {
        if (line.length + 1 + word.length > 79) {
            lines.push(line);
            line = '     ';
        }
        line += ` ${word}`;
    }
    return [...lines, line].join('\n');
}

// Ctrl+C is SIGINT, and a terminal that closes sends SIGHUP; Windows emits
// SIGBREAK for Ctrl+Break and SIGHUP when its console closes. The helper
// has a process group of its own, so none of them reach it: it ends when
// this lets go of it.
const SIGNALS = ['SIGINT', 'SIGTERM', 'SIGBREAK', 'SIGHUP'];

const HELP = `Usage: hotkey-reporter [--app-id ID] [--release] ACCELERATOR...
       hotkey-reporter --help | --version

Registers each ACCELERATOR as a system-wide hotkey (on 64-bit Windows, or on
Linux on ${LINUX_ARCHES}: X11, or Wayland through the desktop's
GlobalShortcuts portal), then writes a line to standard output for every
press: the normalised key of the hotkey pressed, such as Ctrl+Alt+K. It
runs until it is interrupted (Ctrl+C, its terminal or console closed) or its
standard input ends (Ctrl+D in a terminal, Ctrl+Z and Enter in a Windows
console, or the end of a pipe), then lets go of its hotkeys and exits.

  hotkey-reporter CmdOrCtrl+Alt+K F9 | while read key; do echo "pressed $key"; done

A script's background job (hotkey-reporter F9 &) has /dev/null for its
input, which ends at once, and so does the command. Give it an input the
script holds open instead; in bash:

  exec 3> >(hotkey-reporter F9 | while read key; do echo "pressed $key"; done)

It then runs until the script closes that input (exec 3>&-) or ends.

On standard error it says when all are registered; under Wayland the
shortcut the desktop bound for each, as the desktop names it, and again when
the user changes it; and a hotkey that stops firing (a keyboard layout
without its key) and fires again. When the desktop closes the portal session
that held a hotkey, the command ends with status 15.

  --app-id ID    the app id the desktop portal knows the caller by under
                 Wayland: the basename of its .desktop file, such as
                 org.example.PushToTalk (${APP_ID_VARIABLE} gives it too)
  --release      write "KEY pressed" for every press, and "KEY released" once
                 its key is up, instead of the key alone
  -h, --help     this text
  -v, --version  the package's version

Each ACCELERATOR is read before any is registered, and a combination given
twice however it is spelt is an error then. Under Wayland the desktop may ask
the user first: the command waits for that answer. On the command line each
is a string, so a number is no code with Ctrl: 65 is no key (write Ctrl+A or
Ctrl+0x41), 5 is the 5 key, 0x41 is A alone.

${GRAMMAR}

Exit status:
${STATUSES.map(statusLines).join('\n')}
`;

// The version of the package this file came in; the tree's package.json has none.
function version() {
    const { version: packed } = require('./package.json');
    return packed || 'unversioned: this is the source tree (the build gives the packed package its version)';
}

// Registers every accelerator and writes the presses; resolves with the exit status once it has let go of them.
function listen(accelerators, release) {
    return new Promise((resolve) => {
        let status = null;
        const stop = (code, message) => {
            if (status !== null) return;
            status = code;
            if (message) console.error(message);
            // Once the helper has gone nothing is left to wait for: Node ends when its output is out.
            unregisterAll().then(() => {
                process.stdin.destroy();
                resolve(status);
            });
        };
        for (const signal of SIGNALS) process.on(signal, () => stop(0));
        // Its reader has gone (a pipe closed early): nobody is left to tell.
        process.stdout.on('error', () => stop(0));
        // A terminal that has gone fails a read: its input has ended.
        process.stdin.on('error', () => stop(0));
        const write = (line) => process.stdout.write(`${line}\n`);
        // Killed from outside it may end with 0 (it does under Wine): the end itself is what went wrong.
        const gone = (code, signal) => stop(1, 'hotkey-reporter: the helper ended while its hotkeys were registered ' +
            `(${signal || `exit status ${code}`}), so they are gone.`);

        // All at once: they go to the one helper, which answers them in turn.
        // What the desktop bound, and a hotkey that stops firing and fires again, from the time all are registered.
        const follow = (hotkey) => {
            const bound = (trigger) => console.error(`hotkey-reporter: ${hotkey.key} is bound to ` +
                `${JSON.stringify(trigger)} on the desktop.`);
            // Gone for good: a supervisor can start the command again, which asks the desktop anew.
            const lost = (err) => (err.code === 'SESSION_CLOSED' ? stop(EXIT.SESSION_CLOSED, err.message)
                : console.error(err.message));
            if (hotkey.trigger !== null) bound(hotkey.trigger);
            if (hotkey.lost) lost(hotkey.lost);
            hotkey.on('change', bound);
            hotkey.on('lost', lost);
            hotkey.on('regained', () => console.error(`hotkey-reporter: ${hotkey.key} fires again.`));
        };

        Promise.allSettled(accelerators.map((accelerator) => register(accelerator).then((hotkey) => {
            hotkey.on('press', () => write(release ? `${hotkey.key} pressed` : hotkey.key));
            if (release) hotkey.on('release', () => write(`${hotkey.key} released`));
            hotkey.on('exit', gone);
            return hotkey;
        }))).then((results) => {
            if (status !== null) return;
            // The first that failed, in the order given.
            const failed = results.find((result) => result.status === 'rejected');
            if (failed) {
                stop(EXIT[failed.reason.code] || 1, failed.reason.message);
                return;
            }
            const keys = results.map((result) => result.value.key);
            console.error(`hotkey-reporter: ${keys.join(', ')} registered; Ctrl+C or the end of standard input stops it.`);
            for (const result of results) follow(result.value);
            process.stdin.on('end', () => stop(0));
            process.stdin.resume();
        });
    });
}

async function main() {
    if (!util.parseArgs) {
        console.error('hotkey-reporter: this command needs Node.js 16.17 or 18.3 or later (util.parseArgs).');
        return 1;
    }
    let args;
    try {
        args = util.parseArgs({
            options: {
                help: { type: 'boolean', short: 'h' },
                version: { type: 'boolean', short: 'v' },
                release: { type: 'boolean' },
                'app-id': { type: 'string' },
            },
            allowPositionals: true,
        });
    } catch (err) {
        console.error(`hotkey-reporter: ${err.message}\nSee hotkey-reporter --help.`);
        return 2;
    }
    const { values, positionals } = args;
    if (values.help) {
        process.stdout.write(HELP);
        return 0;
    }
    if (values.version) {
        console.log(version());
        return 0;
    }
    // --app-id becomes the variable that register() reads; either is checked before anything starts.
    const given = values['app-id'];
    try {
        if (given !== undefined) process.env[APP_ID_VARIABLE] = checkAppId(given, '--app-id');
        else appIdOf(process.env);
    } catch (err) {
        console.error(`${err.message}.\nSee hotkey-reporter --help.`);
        return 2;
    }
    if (!positionals.length) {
        console.error('hotkey-reporter: give an accelerator, e.g. hotkey-reporter CmdOrCtrl+Alt+K. ' +
            'See hotkey-reporter --help.');
        return 2;
    }
    // All read before any is registered: a typo registers nothing, nor does
    // a combination given twice, which the helper would refuse as this command's own.
    const keys = new Map();
    for (const accelerator of positionals) {
        let key;
        try {
            ({ key } = parse(accelerator));
        } catch (err) {
            console.error(`${err.message}\nSee hotkey-reporter --help.`);
            return EXIT.BAD_KEY;
        }
        if (keys.has(key)) {
            console.error(`hotkey-reporter: ${JSON.stringify(keys.get(key))} and ${JSON.stringify(accelerator)} ` +
                `are both ${key}: give each combination once.`);
            return EXIT.TAKEN;
        }
        keys.set(key, accelerator);
    }
    return listen(positionals, values.release);
}

main().then((status) => {
    process.exitCode = status;
}, (err) => {
    console.error(err);
    process.exitCode = 1;
});
